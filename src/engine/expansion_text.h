#pragma once
// The text that an expansion run pastes: the date and time placeholders filled from the local
// clock in the chosen styles, the caret marker removed and turned into a count of caret moves.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/caret_walk.h"
#include "engine/settings.h"

namespace vantrel::engine {

// Caret presses a run may send: with the longest trigger, 300 leave the clipboard snapshot time
// inside the longest key hold (run_timing.h).
inline constexpr std::size_t caret_move_limit = 300;

struct PreparedExpansion {
    std::string text;
    // Presses of `caret_key` that bring the caret from the end of the pasted text to the first
    // caret marker's place: one per grapheme cluster after it. 0 when the caret stays at the end.
    std::size_t caret_moves = 0;
    CaretKey caret_key = CaretKey::Left;
    // Set when there is a marker but the caret stays at the end; the run says why in one line.
    CaretStays caret_stays = CaretStays::No;
    // Clusters after the marker, counted up to one past the limit.
    std::size_t caret_clusters = 0;
};

// Reads the local clock twice (date text first, then time text). Never depends on the process
// locale.
PreparedExpansion prepare_expansion(std::string_view expansion, const Settings& settings);

}  // namespace vantrel::engine
