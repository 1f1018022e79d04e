#include "engine/key_callback.h"

#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>

#include "engine/console_lines.h"
#include "engine/paste_run.h"
#include "engine/run_queue.h"
#include "engine/shared_state.h"
#include "engine/utf8_text.h"
#include "platform/console.h"
#include "platform/key_hold.h"
#include "platform/thread.h"

namespace vantrel::engine {

namespace {

struct TypedText {
    std::mutex lock;
    std::string text;
};

// Made on first use, never destroyed (see shared_state.h).
TypedText& typed_text() {
    static auto* value = new TypedText();
    return *value;
}

// One key's text can be long (a compose sequence gives up to 63 bytes), so the cut of 50
// characters is repeated until the text is within the limit again.
void keep_within_limit(std::string& text) {
    while (text.size() > max_typed_bytes) remove_first_characters(text, 50);
}

void start_expansion(const TriggerEntry& match) {
    platform::write_stdout_line(match_line(match.first));
    // From the next key on, what the user types waits until the run is done.
    platform::begin_key_hold();
    SharedRunTicket ticket = issue_run_ticket();
    auto started = platform::spawn_detached(
        [trigger = match.first, expansion = match.second, ticket]() mutable {
            expansion_thread(std::move(trigger), std::move(expansion), std::move(ticket));
        });
    // Inside the hook there is no caller to hand a failure to.
    if (!started) platform::fatal_exit("failed to spawn thread: " + platform::debug_form(started.error()));
}

// Space or Enter: start the longest trigger the text ends with, then empty the text.
void complete_word(std::string& text) {
    SharedSnippets& snippets = shared_snippets();
    std::shared_lock lock(snippets.lock);
    if (const TriggerEntry* match = find_longest_trigger(snippets.index, text)) start_expansion(*match);
    text.clear();
}

void handle_key_press(platform::InputEvent& event) {
    TypedText& typed = typed_text();
    std::lock_guard lock(typed.lock);
    switch (event.key) {
        case platform::vk::Back:
            remove_last_character(typed.text);
            break;
        case platform::vk::Space:
        case platform::vk::Return:
            complete_word(typed.text);
            break;
        default:
            if (event.text) typed.text += *event.text;
            break;
    }
    keep_within_limit(typed.text);
}

}  // namespace

void handle_key_event(platform::InputEvent event) {
    // Releases and mouse events take no lock and leave the typed text alone.
    if (event.kind != platform::EventKind::KeyPress) return;
    try {
        handle_key_press(event);
    } catch (const std::bad_alloc&) {
        platform::fatal_exit("memory allocation failed");
    }
}

std::string current_typed_text() {
    TypedText& typed = typed_text();
    std::lock_guard lock(typed.lock);
    return typed.text;
}

}  // namespace vantrel::engine
