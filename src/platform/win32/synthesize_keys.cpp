// synthesize_key and synthesize_keys: one keyboard INPUT record per key event, one SendInput
// call per batch.
//
// The system keeps a key that we pressed down after our process is gone, so a program that ends
// in the middle of a paste would leave Ctrl down for every key the user types later. The keys we
// hold are therefore released when the program ends, and nothing more is sent after that.
#include "platform/win32/detail/program_keys.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/common/made_on_first_use.h"
#include "platform/keyboard.h"

namespace vantrel::platform {
namespace win32 {
namespace {

INPUT key_record(std::uint16_t virtual_key, KeyDirection direction) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = 0;
    input.ki.dwFlags = direction == KeyDirection::Release ? KEYEVENTF_KEYUP : 0;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    return input;
}

class KeySender {
public:
    bool send(std::span<const KeyStroke> strokes);
    bool is_pressed(std::uint16_t virtual_key);
    // Releases every key pressed through us and refuses every later key.
    void release_all_and_close();

private:
    void note_sent(std::span<const KeyStroke> strokes);

    // Serialises the sends. Under wine SendInput waits for the low-level hooks, whose thread asks
    // is_pressed, so `keys_` has a lock of its own that is never held across SendInput.
    std::timed_mutex send_mutex_;
    std::mutex keys_mutex_;
    std::vector<std::uint16_t> pressed_;  // pressed by us and not released yet
    bool closed_ = false;
};

bool KeySender::send(std::span<const KeyStroke> strokes) {
    std::lock_guard send_lock(send_mutex_);
    {
        std::lock_guard lock(keys_mutex_);
        if (closed_) return false;
    }
    std::vector<INPUT> records;
    records.reserve(strokes.size());
    for (const KeyStroke& stroke : strokes) records.push_back(key_record(stroke.virtual_key, stroke.direction));
    const UINT inserted = SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
    note_sent(strokes.first(std::min<std::size_t>(inserted, strokes.size())));
    return inserted == records.size();
}

void KeySender::note_sent(std::span<const KeyStroke> strokes) {
    std::lock_guard lock(keys_mutex_);
    for (const KeyStroke& stroke : strokes) {
        std::erase(pressed_, stroke.virtual_key);
        if (stroke.direction == KeyDirection::Press) pressed_.push_back(stroke.virtual_key);
    }
}

bool KeySender::is_pressed(std::uint16_t virtual_key) {
    std::lock_guard lock(keys_mutex_);
    return std::find(pressed_.begin(), pressed_.end(), virtual_key) != pressed_.end();
}

void KeySender::release_all_and_close() {
    // A send in progress is waited for, but not for long: the end of the program must not hang
    // on a hook thread that does not answer.
    std::unique_lock send_lock(send_mutex_, std::chrono::seconds(1));
    std::vector<std::uint16_t> pressed;
    {
        std::lock_guard lock(keys_mutex_);
        closed_ = true;
        pressed.swap(pressed_);
    }
    std::vector<INPUT> releases;
    for (std::uint16_t key : pressed) releases.push_back(key_record(key, KeyDirection::Release));
    if (!releases.empty()) SendInput(static_cast<UINT>(releases.size()), releases.data(), sizeof(INPUT));
}

// Other threads may still send while the program ends; the queries below and the program's end
// look for it without making one.
MadeOnFirstUse<KeySender> key_sender;

}  // namespace

bool is_pressed_by_program(std::uint16_t virtual_key) {
    KeySender* sender = key_sender.if_made();
    return sender != nullptr && sender->is_pressed(virtual_key);
}

}  // namespace win32

void release_program_keys() {
    if (win32::KeySender* sender = win32::key_sender.if_made()) sender->release_all_and_close();
}

// SendInput holds nothing open between calls.
void close_key_sender() {}

bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction) {
    const KeyStroke stroke{virtual_key, direction};
    return win32::key_sender.get().send(std::span(&stroke, 1));
}

bool synthesize_keys(std::span<const KeyStroke> strokes) {
    if (strokes.empty()) return true;
    return win32::key_sender.get().send(strokes);
}

}  // namespace vantrel::platform
