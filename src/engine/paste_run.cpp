#include "engine/paste_run.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/console_lines.h"
#include "engine/expansion_text.h"
#include "engine/program_end.h"
#include "engine/restore_registry.h"
#include "engine/run_timing.h"
#include "engine/state.h"
#include "engine/utf8_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "platform/paste_keys.h"
#include "platform/thread.h"

namespace vantrel::engine {

namespace {

using platform::KeyDirection;
using platform::KeyStroke;
using platform::pause_ms;

// A press goes out with its release, so the program can never end with one of its keys down.
// A refused key is ignored: the sequence goes on with its pauses. The hold is renewed for the
// key and its pause first.
void tap_key(std::uint16_t key, std::uint32_t pause_after_ms) {
    platform::renew_key_hold(pause_after_ms + timing::per_batch_ms);
    const std::array<KeyStroke, 2> tap = {{{key, KeyDirection::Press}, {key, KeyDirection::Release}}};
    platform::synthesize_keys(tap);
    pause_ms(pause_after_ms);
}

// A pause inside the hold.
void held_pause(std::uint32_t milliseconds) {
    platform::renew_key_hold(milliseconds);
    pause_ms(milliseconds);
}

void send_paste_chord(const platform::PasteKeys& paste) {
    held_pause(timing::before_chord_ms);
    platform::renew_key_hold(timing::per_batch_ms + timing::paste_settle_ms);
    platform::synthesize_keys(paste.chord);
}

// Everything the clipboard holds, so that images, file lists and rich text come back too, within
// `budget_ms`. What could not be kept is said, since the user's clipboard will not come back whole.
SavedClipboard save_clipboard(std::uint32_t budget_ms) {
    auto snapshot = platform::clipboard_snapshot(budget_ms);
    if (auto line = saved_clipboard_line(snapshot)) platform::write_stdout_line(*line);
    if (!snapshot) return SavedClipboard{};
    return SavedClipboard{std::move(snapshot.value())};
}

// Gives the mark of the content placed, if any.
std::optional<platform::ClipboardMark> place_on_clipboard(std::string_view text) {
    for (int attempt = 0; attempt < timing::set_attempts; ++attempt) {
        if (auto opened = platform::clipboard_open()) {
            if (auto placed = platform::clipboard_set_text(std::move(opened.value()), text)) return placed.value();
        }
        pause_ms(timing::set_retry_pause_ms);
    }
    return std::nullopt;
}

// Ends the key hold once: right after the run's last key, or however the run ends (a fatal
// failure unwinds through here too).
class KeyHoldEnd {
public:
    void end_now() {
        if (ended_) return;
        ended_ = true;
        platform::end_key_hold();
    }
    ~KeyHoldEnd() { end_now(); }

private:
    bool ended_ = false;
};

// Erase, paste, restore, caret; `erase_count` Backspaces take out the trigger, its Space or Enter
// and what reached the application after them.
void paste_expansion(const PreparedExpansion& prepared, std::size_t erase_count, const platform::PasteKeys& paste,
                     KeyHoldEnd& hold_end) {
    const std::uint32_t planned_ms = timing::planned_hold_ms(erase_count, prepared.caret_moves, paste.from_primary);
    for (std::size_t i = 0; i < erase_count; ++i) tap_key(platform::vk::Back, timing::erase_pause_ms);

    auto restore = std::make_shared<PendingRestore>();
    {
        // The snapshot may take what the keys and pauses leave of the hold; the set after it is
        // counted in the plan.
        const std::uint32_t budget_ms = timing::snapshot_budget_ms(planned_ms, platform::max_key_hold_ms);
        platform::renew_key_hold(budget_ms + timing::set_attempts_ms + timing::hold_margin_ms);
        std::lock_guard handover(clipboard_handover());
        // A run right after another one: the clipboard holds the earlier expansion, and what goes
        // back after the last run is what the user had before the first.
        if (auto earlier = take_over_pending_restores()) {
            restore->saved = std::move(earlier->saved);
        } else {
            restore->saved = save_clipboard(budget_ms);
        }
        platform::renew_key_hold(timing::set_attempts_ms);
        restore->placed = place_on_clipboard(prepared.text);
        add_pending_restore(restore);
    }
    if (paste.from_primary) platform::renew_key_hold(timing::primary_offer_ms);
    platform::offer_for_paste(paste, prepared.text);
    send_paste_chord(paste);
    pause_ms(timing::paste_settle_ms);
    // Without caret moves the chord was the run's last key: the user's keys go on now.
    if (prepared.caret_moves == 0) {
        hold_end.end_now();
        pause_ms(timing::after_chord_ms - timing::paste_settle_ms);
    } else {
        held_pause(timing::after_chord_ms - timing::paste_settle_ms);
    }

    auto restore_started = platform::spawn_detached([restore] { restore_clipboard(restore); });
    if (!restore_started) {
        platform::fatal("failed to spawn thread: " + platform::debug_form(restore_started.error()));
    }

    if (prepared.caret_moves == 0) return;
    held_pause(timing::before_caret_ms);
    const std::uint16_t caret_key = prepared.caret_key == CaretKey::Right ? platform::vk::Right : platform::vk::Left;
    for (std::size_t i = 0; i < prepared.caret_moves; ++i) tap_key(caret_key, timing::caret_pause_ms);
    hold_end.end_now();
}

}  // namespace

void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket) {
    if (ticket) wait_for_turn(*ticket);
    expand_snippet(trigger, expansion);
}

void expand_snippet(std::string_view trigger, std::string_view expansion) {
    run_at_program_end();
    KeyHoldEnd hold_end;
    const Settings settings = current_settings();
    const PreparedExpansion prepared = prepare_expansion(expansion, settings);
    if (auto line = caret_line(prepared)) platform::write_stdout_line(*line);

    const platform::PasteKeys paste = platform::focused_window_paste_keys();
    // Where the window cannot take a paste nothing is erased: what reached it before the hold
    // stays as it is.
    const bool types = !paste.chord.empty();
    const platform::KeyHoldStart hold = platform::await_key_hold(types);
    // The text around the trigger is no longer what the Backspaces expect: leave it as the user
    // made it.
    if (hold.text_changed || !types) return;
    paste_expansion(prepared, count_characters(trigger) + 1 + hold.extra_characters, paste, hold_end);
}

}  // namespace vantrel::engine
