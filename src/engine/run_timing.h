#pragma once
// The run's pauses, and how long the run holds the user's keys: a run knows its own length before
// its first key, so it can renew the hold step by step and fit inside max_key_hold_ms, with the
// clipboard snapshot given only the time that is left.
#include <cstddef>
#include <cstdint>

namespace vantrel::engine::timing {

// After each Backspace of the erase (its press and release go out together).
inline constexpr std::uint32_t erase_pause_ms = 20;
// Between the clipboard set and the chord, so the clipboard's new owner is known everywhere.
inline constexpr std::uint32_t before_chord_ms = 100;
// The user's keys wait this long after the chord, so the application has the pasted text before
// them (some toolkits fetch it from the clipboard only after the key).
inline constexpr std::uint32_t paste_settle_ms = 40;
// From the chord to the restore thread's start.
inline constexpr std::uint32_t after_chord_ms = 210;
inline constexpr std::uint32_t before_caret_ms = 200;
// After each caret move (press and release together).
inline constexpr std::uint32_t caret_pause_ms = 5;
// The clipboard set: up to this many attempts, a pause after each failed one.
inline constexpr int set_attempts = 5;
inline constexpr std::uint32_t set_retry_pause_ms = 20;
// The set at its slowest: every attempt fails after its six openings 5 ms apart.
inline constexpr std::uint32_t set_attempts_ms = set_attempts * (6 * 5 + set_retry_pause_ms);
// Where the window pastes from PRIMARY, offering the text there first reads what PRIMARY held,
// for at most this long.
inline constexpr std::uint32_t primary_offer_ms = 500;
// Sending one batch of keys, over its pause.
inline constexpr std::uint32_t per_batch_ms = 2;
// Kept free between the planned end and the hold's ceiling: waits for the clipboard lock, a slow
// scheduler.
inline constexpr std::uint32_t hold_margin_ms = 500;

// How long the keys are held from the first Backspace to the run's last key, without the
// clipboard snapshot. `caret_moves` is at most caret_move_limit.
std::uint32_t planned_hold_ms(std::size_t erase_count, std::size_t caret_moves, bool offers_primary);

// What the clipboard snapshot may take so the run still fits in `max_hold_ms`: zero when nothing
// is left.
std::uint32_t snapshot_budget_ms(std::uint32_t planned_ms, std::uint32_t max_hold_ms);

}  // namespace vantrel::engine::timing
