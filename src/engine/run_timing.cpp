#include "engine/run_timing.h"

namespace vantrel::engine::timing {

std::uint32_t planned_hold_ms(std::size_t erase_count, std::size_t caret_moves, bool offers_primary) {
    const auto erase = static_cast<std::uint32_t>(erase_count);
    const auto moves = static_cast<std::uint32_t>(caret_moves);
    std::uint32_t total = erase * (erase_pause_ms + per_batch_ms) + set_attempts_ms + before_chord_ms + per_batch_ms;
    if (offers_primary) total += primary_offer_ms;
    if (moves == 0) return total + paste_settle_ms;
    return total + after_chord_ms + before_caret_ms + moves * (caret_pause_ms + per_batch_ms);
}

std::uint32_t snapshot_budget_ms(std::uint32_t planned_ms, std::uint32_t max_hold_ms) {
    const std::uint32_t used = planned_ms + hold_margin_ms;
    return used >= max_hold_ms ? 0 : max_hold_ms - used;
}

}  // namespace vantrel::engine::timing
