#pragma once
// Letting go of keys on the master keyboard that the user (or the server, for a grabbed
// keyboard) holds down: the one way the X11 backend releases the user's keys, for the key sender
// (modifiers that would change the program's keys) and the key hold (every key down when the
// grab began).
#include <xcb/xcb.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::platform::x11 {

// The keys down on the master keyboard, from a QueryKeymap reply.
std::vector<std::uint8_t> keys_down(const xcb_query_keymap_reply_t& keymap);

// Releases `keycodes` on the master keyboard through XTEST. Each gets a press first: it is
// dropped for a key that is already down, but it puts the key down on the XTEST device, whose
// release the server then takes (a bare release of a key that another device holds is dropped).
// Queued; the caller flushes.
void release_on_master(xcb_connection_t* c, std::span<const std::uint8_t> keycodes);

}  // namespace vantrel::platform::x11
