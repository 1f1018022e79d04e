#pragma once
// The texts of the engine's console lines.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/expansion_text.h"
#include "engine/settings.h"
#include "platform/clipboard.h"
#include "platform/result.h"

namespace vantrel::engine {

// "Snippets atualizados no lado nativo. Total: 3"
std::string snippets_line(std::size_t count);

// "Configurações atualizadas no lado nativo: Settings { ... }"
std::string settings_line(const Settings& settings);

// "Gatilho dinâmico detectado: /email"
std::string match_line(std::string_view trigger);

// Why the caret stays at the end of the pasted text; nothing when it reaches the marker (or
// there is none).
// "Cursor deixado no fim do texto colado: o marcador fica a mais de 300 posições do fim"
std::optional<std::string> caret_line(const PreparedExpansion& prepared);

// Why the clipboard's earlier content will not come back whole; nothing when it was saved whole
// (or there was nothing to save).
// "Área de transferência salva só em parte: o conteúdo anterior não volta inteiro"
// "Área de transferência não pôde ser salva (Occupied): o conteúdo anterior não volta"
std::optional<std::string> saved_clipboard_line(
    const Result<platform::ClipboardSnapshot, platform::ClipboardError>& snapshot);

}  // namespace vantrel::engine
