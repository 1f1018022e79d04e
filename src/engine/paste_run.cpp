#include "engine/paste_run.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/expansion_text.h"
#include "engine/state.h"
#include "engine/utf8_text.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace vantrel::engine {

namespace {

using platform::KeyDirection;
using platform::pause_ms;

// A refused key is ignored: the sequence goes on with its pauses.
void send_key(std::uint16_t key, KeyDirection direction, std::uint32_t pause_after_ms) {
    platform::synthesize_key(key, direction);
    pause_ms(pause_after_ms);
}

void tap_key(std::uint16_t key, std::uint32_t pause_after_press_ms, std::uint32_t pause_after_release_ms) {
    send_key(key, KeyDirection::Press, pause_after_press_ms);
    send_key(key, KeyDirection::Release, pause_after_release_ms);
}

// Everything the clipboard holds, so that images, file lists and rich text come back too.
SavedClipboard save_clipboard() {
    auto snapshot = platform::clipboard_snapshot();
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

void paste() {
    pause_ms(100);
    send_key(platform::vk::LControl, KeyDirection::Press, 20);
    send_key(platform::vk::V, KeyDirection::Press, 20);
    send_key(platform::vk::V, KeyDirection::Release, 20);
    send_key(platform::vk::LControl, KeyDirection::Release, 150);
}

}  // namespace

void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket) {
    if (ticket) wait_for_turn(*ticket);
    expand_snippet(trigger, expansion, std::move(ticket));
}

void expand_snippet(std::string_view trigger, std::string_view expansion, SharedRunTicket ticket) {
    const Settings settings = current_settings();
    const PreparedExpansion prepared = prepare_expansion(expansion, settings);

    // The trigger, and the Space or Enter that completed it.
    const std::size_t erase_count = count_characters(trigger) + 1;
    for (std::size_t i = 0; i < erase_count; ++i) tap_key(platform::vk::Back, 10, 10);

    auto restore = std::make_shared<PendingRestore>();
    restore->saved = save_clipboard();
    restore->placed = place_on_clipboard(prepared.text);
    add_pending(restore);
    paste();

    auto restore_started = platform::spawn_detached([restore, ticket] { restore_clipboard(restore); });
    if (!restore_started) {
        platform::fatal("failed to spawn thread: " + platform::debug_form(restore_started.error()));
    }

    if (prepared.caret_moves == 0) return;
    pause_ms(200);
    for (std::size_t i = 0; i < prepared.caret_moves; ++i) tap_key(platform::vk::Left, 3, 2);
}

void restore_clipboard(std::shared_ptr<PendingRestore> restore) {
    pause_ms(1000);
    if (!restore->claimed.exchange(true)) put_back(*restore);
    remove_pending(restore);
}

void restore_pending_clipboards() {
    std::vector<std::shared_ptr<PendingRestore>> waiting;
    {
        PendingRestores& pending = pending_restores();
        std::lock_guard lock(pending.lock);
        waiting = pending.waiting;
    }
    for (const auto& restore : waiting) {
        if (!restore->claimed.exchange(true)) put_back(*restore);
    }
}

}  // namespace vantrel::engine
