#pragma once
// What the listener and the key hold tell each other. The hold grabs the user's keyboards on a
// connection of its own; keys that reach the application between the match and the grab can only
// be told apart in the recorded stream, where the grab requests themselves are recorded too.
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/keyboard.h"

namespace vantrel::platform::x11 {

// A key as the X server saw it: its keycode and the modifier bits held with it.
struct RawKey {
    bool press = true;
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
};

// The listener calls this for every recorded key and button event before the input callback.
// True when the event reached the application while a hold was starting: it is kept by the hold
// and not handed to the callback now. `raw` is null for buttons.
bool keep_as_early(const RawKey* raw, const InputEvent& event);

// True on a thread that is inside listen.
bool is_listen_thread();

// The listener saw a grab request of client `client_id_base` in the recorded stream.
void grab_request_recorded(std::uint32_t client_id_base);

// Early keys that the run will not erase reach the input callback of the listen that kept them,
// on the calling thread, in order.
void hand_to_listen_callback(std::thread::id listen_thread, std::vector<InputEvent> events);

}  // namespace vantrel::platform::x11
