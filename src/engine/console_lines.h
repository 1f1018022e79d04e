#pragma once
// The texts of the engine's console lines.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/settings.h"

namespace vantrel::engine {

// "Snippets atualizados no lado nativo. Total: 3"
std::string snippets_line(std::size_t count);

// "Configurações atualizadas no lado nativo: Settings { ... }"
std::string settings_line(const Settings& settings);

// "Gatilho dinâmico detectado: /email"
std::string match_line(std::string_view trigger);

}  // namespace vantrel::engine
