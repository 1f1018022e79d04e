#pragma once
// The text that an expansion run pastes: the date and time placeholders filled from the local
// clock in the chosen styles, the caret marker removed and turned into a count of caret moves.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/settings.h"

namespace vantrel::engine {

struct PreparedExpansion {
    std::string text;
    // Characters after the first caret marker, carriage returns not counted.
    std::size_t caret_moves = 0;
};

// Reads the local clock twice (date text first, then time text). Never depends on the process
// locale.
PreparedExpansion prepare_expansion(std::string_view expansion, const Settings& settings);

}  // namespace vantrel::engine
