#pragma once
// Holding the user's keys away from the focused application while the program types into it, so
// that keys typed during an expansion neither mix with its keys nor combine with its Ctrl. The
// held keys reach the application afterwards, in order, as typed.
#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace vantrel::platform {

// How the start of a hold went.
struct KeyHoldStart {
    // False when the keys could not be held (another program holds the keyboard, no display):
    // the user's keys then reach the application as usual during the run.
    bool holding = false;
    // Where a hold cannot start at once, keys may reach the application after the event during
    // which begin_key_hold was called and before the hold took effect. When they only added
    // characters, this is how many: the run erases them with the trigger, and the hold's end types
    // them again before the held keys. Zero where the hold starts at once.
    std::size_t extra_characters = 0;
    // Those keys did what Backspaces cannot undo (moved the caret, ran a shortcut, clicked, erased
    // into the trigger): the run must leave the text alone. They have been handed to the input
    // callback by then.
    bool text_changed = false;
};

// Starts holding: from the event after the one being handled, the keys the user types reach
// neither the focused application nor the input callback; the program's own synthesised keys do.
// Called from the input callback, on the listen thread; returns at once. During a hold (or while
// its held keys are being delivered) it keeps that hold going.
void begin_key_hold();

// Waits until the hold asked for by begin_key_hold is in place, or could not be. The run that
// calls it starts its own time: max_key_hold_ms from here at most, renewed step by step.
// `run_types` is false when the run will send nothing (the window cannot take a paste): keys
// that reached the application before the hold then stay where they are, as with text_changed.
KeyHoldStart await_key_hold(bool run_types);

// Keeps the hold going through the run's next step, which takes `next_step_ms`: the run calls it
// before each batch of keys and before each wait, so the hold follows the run's progress. A hold
// that is not renewed before its step is over by key_hold_grace_ms (the run stalled) ends by
// itself, and none lasts longer than max_key_hold_ms after await_key_hold, however it is renewed.
void renew_key_hold(std::uint32_t next_step_ms);

// Ends the hold: the keys counted in extra_characters again first, then every held key, in the
// order typed and with the modifiers the user held, reach the application (and the input
// callback) as if typed now; then the user's keys flow as usual. The end of the program ends it
// too, and a crash drops it at once (the system drops a process's grabs and hooks).
void end_key_hold();

// For the program's end: a hold under way ends (its held keys are typed now rather than lost) and
// no hold begins after it. Safe to call when no hold was ever made.
void end_key_holds_for_good();

// The longest a run may hold the keys; runs are planned to fit (the clipboard snapshot gets
// what is left after the keys and pauses).
inline constexpr std::uint32_t max_key_hold_ms = 6000;
// How late a renewal may come before the hold counts the run as stalled.
inline constexpr std::uint32_t key_hold_grace_ms = 500;

}  // namespace vantrel::platform
