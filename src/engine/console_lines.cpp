/*
 * Each function returns its text without a line break and prints nothing itself.
 */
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

}  // namespace vantrel::engine
