#include "engine/paste_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/console_lines.h"
#include "engine/early_keys.h"
#include "engine/expansion_text.h"
#include "engine/key_callback.h"
#include "engine/state.h"
#include "engine/utf8_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "platform/paste_keys.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace vantrel::engine {

namespace {

using platform::KeyDirection;
using platform::KeyStroke;
using platform::pause_ms;

// A press goes out with its release, so the program can never end with one of its keys down.
// A refused key is ignored: the sequence goes on with its pauses.
void tap_key(std::uint16_t key, std::uint32_t pause_after_ms) {
    const std::array<KeyStroke, 2> tap = {{{key, KeyDirection::Press}, {key, KeyDirection::Release}}};
    platform::synthesize_keys(tap);
    pause_ms(pause_after_ms);
}

// The pause after the chord is the sum of the pauses between its keys and after it.
constexpr std::uint32_t pause_after_paste_ms = 20 + 20 + 20 + 150;
// The user's keys wait this long after the chord, so the application has the pasted text before
// them (some toolkits fetch it from the clipboard only after the key).
constexpr std::uint32_t paste_settle_ms = 40;

void send_paste_chord(const platform::PasteKeys& paste) {
    pause_ms(100);
    platform::synthesize_keys(paste.chord);
}

// Until the run's own budget is in place, the longest a snapshot may take.
constexpr std::uint32_t snapshot_budget_ms = 10'500;

// Everything the clipboard holds, so that images, file lists and rich text come back too. What
// could not be kept is said, since the user's clipboard will not come back whole.
SavedClipboard save_clipboard() {
    auto snapshot = platform::clipboard_snapshot(snapshot_budget_ms);
    if (auto line = saved_clipboard_line(snapshot)) platform::write_stdout_line(*line);
    if (!snapshot) return SavedClipboard{};
    return SavedClipboard{std::move(snapshot.value())};
}

// Up to five attempts, 20 ms after each failure. Gives the mark of the content placed, if any.
std::optional<platform::ClipboardMark> place_on_clipboard(std::string_view text) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto opened = platform::clipboard_open()) {
            if (auto placed = platform::clipboard_set_text(std::move(opened.value()), text)) return placed.value();
        }
        pause_ms(20);
    }
    return std::nullopt;
}

// Restores whose second has not passed yet. Never destroyed: threads may use it during exit.
struct PendingRestores {
    std::mutex lock;
    std::vector<std::shared_ptr<PendingRestore>> waiting;
};

PendingRestores& pending_restores() {
    static auto* value = new PendingRestores();
    return *value;
}

// Held while a restore writes and while a run takes the restores over and saves the clipboard: a
// run must not save the previous expansion as the user's clipboard while that restore is writing.
std::mutex& clipboard_handover() {
    static auto* value = new std::mutex();
    return *value;
}

void add_pending(const std::shared_ptr<PendingRestore>& restore) {
    // Registered after the run's first clipboard use, so that at the end it runs before the
    // clipboard's own exit handler (handlers run in reverse order), which hands over what we own.
    static const bool registered = [] {
        platform::at_program_end(restore_pending_clipboards);
        return true;
    }();
    (void)registered;
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    pending.waiting.push_back(restore);
}

void remove_pending(const std::shared_ptr<PendingRestore>& restore) {
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    std::erase(pending.waiting, restore);
}

// A copy of the restores waiting now, to work on without holding their lock.
std::vector<std::shared_ptr<PendingRestore>> waiting_restores() {
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    return pending.waiting;
}

// Cancels the restores still waiting and gives the one whose content is still on the clipboard,
// if any: what it would put back is the user's own clipboard from before the earlier runs.
std::shared_ptr<PendingRestore> take_over_pending_restores() {
    std::shared_ptr<PendingRestore> current;
    for (const auto& restore : waiting_restores()) {
        if (restore->claimed.exchange(true)) continue;
        remove_pending(restore);
        if (restore->placed && platform::clipboard_holds(*restore->placed)) current = restore;
    }
    return current;
}

void put_back(PendingRestore& restore) {
    // Nothing of ours reached the clipboard: what it holds is not ours to overwrite.
    if (!restore.placed) return;
    auto opened = platform::clipboard_open();
    if (!opened) return;
    // Checked after opening, which keeps other writers out where the system allows it.
    if (!platform::clipboard_holds(*restore.placed)) return;
    if (restore.saved.content.items.empty()) {
        platform::clipboard_set_text(std::move(opened.value()), "");
    } else {
        platform::clipboard_restore(std::move(opened.value()), restore.saved.content);
    }
}

// Ends the key hold once: right after the run's last key, or however the run ends (a fatal
// failure unwinds through here too).
class KeyHoldEnd {
public:
    void replay_early_keys() { replay_early_ = true; }
    void end_now() {
        if (ended_) return;
        ended_ = true;
        platform::end_key_hold(replay_early_);
    }
    ~KeyHoldEnd() { end_now(); }

private:
    bool replay_early_ = false;
    bool ended_ = false;
};

// Erase, paste, restore, caret; `erase_count` Backspaces take out the trigger, its Space or Enter
// and what reached the application after them.
void paste_expansion(const PreparedExpansion& prepared, std::size_t erase_count, const platform::PasteKeys& paste,
                     KeyHoldEnd& hold_end) {
    for (std::size_t i = 0; i < erase_count; ++i) tap_key(platform::vk::Back, 20);

    auto restore = std::make_shared<PendingRestore>();
    {
        std::lock_guard handover(clipboard_handover());
        // A run right after another one: the clipboard holds the earlier expansion, and what goes
        // back after the last run is what the user had before the first.
        if (auto earlier = take_over_pending_restores()) {
            restore->saved = std::move(earlier->saved);
        } else {
            restore->saved = save_clipboard();
        }
        restore->placed = place_on_clipboard(prepared.text);
        add_pending(restore);
    }
    platform::offer_for_paste(paste, prepared.text);
    send_paste_chord(paste);
    pause_ms(paste_settle_ms);
    // Without caret moves the chord was the run's last key: the user's keys go on now.
    if (prepared.caret_moves == 0) hold_end.end_now();
    pause_ms(pause_after_paste_ms - paste_settle_ms);

    auto restore_started = platform::spawn_detached([restore] { restore_clipboard(restore); });
    if (!restore_started) {
        platform::fatal("failed to spawn thread: " + platform::debug_form(restore_started.error()));
    }

    if (prepared.caret_moves == 0) return;
    pause_ms(200);
    const std::uint16_t caret_key = prepared.caret_key == CaretKey::Right ? platform::vk::Right : platform::vk::Left;
    for (std::size_t i = 0; i < prepared.caret_moves; ++i) tap_key(caret_key, 5);
    hold_end.end_now();
}

}  // namespace

void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket) {
    if (ticket) wait_for_turn(*ticket);
    expand_snippet(trigger, expansion);
}

void expand_snippet(std::string_view trigger, std::string_view expansion) {
    KeyHoldEnd hold_end;
    const Settings settings = current_settings();
    const PreparedExpansion prepared = prepare_expansion(expansion, settings);
    if (auto line = caret_line(prepared)) platform::write_stdout_line(*line);

    const platform::KeyHoldStart hold = platform::await_key_hold();
    const std::optional<std::size_t> early_characters = characters_added_by(hold.early);
    const platform::PasteKeys paste = platform::focused_window_paste_keys();
    if (!early_characters || paste.chord.empty()) {
        // The text around the trigger is no longer what the Backspaces expect, or the window
        // cannot take a paste: leave it as the user made it, and count what reached the application.
        for (const platform::InputEvent& event : hold.early) handle_key_event(event);
        return;
    }
    if (!hold.early.empty()) hold_end.replay_early_keys();
    paste_expansion(prepared, count_characters(trigger) + 1 + *early_characters, paste, hold_end);
}

void restore_clipboard(std::shared_ptr<PendingRestore> restore) {
    pause_ms(1000);
    {
        std::lock_guard handover(clipboard_handover());
        if (!restore->claimed.exchange(true)) put_back(*restore);
    }
    remove_pending(restore);
}

void restore_pending_clipboards() {
    const auto waiting = waiting_restores();
    std::lock_guard handover(clipboard_handover());
    for (const auto& restore : waiting) {
        if (!restore->claimed.exchange(true)) put_back(*restore);
    }
}

}  // namespace vantrel::engine
