#include "engine/console_lines.h"

namespace vantrel::engine {

std::string snippets_line(std::size_t count) {
    return "Snippets atualizados no lado nativo. Total: " + std::to_string(count);
}

std::string settings_line(const Settings& settings) {
    return "Configurações atualizadas no lado nativo: " + debug_form(settings);
}

std::string match_line(std::string_view trigger) {
    // The trigger is added as it stands, without quotes or escapes.
    std::string line = "Gatilho dinâmico detectado: ";
    line.append(trigger);
    return line;
}

std::optional<std::string> caret_line(const PreparedExpansion& prepared) {
    std::string line = "Cursor deixado no fim do texto colado: ";
    switch (prepared.caret_stays) {
        case CaretStays::No:
            return std::nullopt;
        case CaretStays::TooFar:
            return line + "o marcador fica a mais de " + std::to_string(caret_move_limit) + " posições do fim";
        case CaretStays::MixedDirections:
            return line + "o texto depois do marcador mistura as duas direções de escrita";
        case CaretStays::NotSegmented:
            return line + "não foi possível dividir o texto em caracteres";
    }
    return std::nullopt;
}

std::optional<std::string> saved_clipboard_line(
    const Result<platform::ClipboardSnapshot, platform::ClipboardError>& snapshot) {
    if (snapshot.ok()) {
        if (!snapshot.value().incomplete) return std::nullopt;
        return "Área de transferência salva só em parte: o conteúdo anterior não volta inteiro";
    }
    // An empty clipboard has nothing to lose.
    if (snapshot.error() == platform::ClipboardError::NoText) return std::nullopt;
    return std::string("Área de transferência não pôde ser salva (") + platform::to_string(snapshot.error()) +
           "): o conteúdo anterior não volta";
}

}  // namespace vantrel::engine
