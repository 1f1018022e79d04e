#pragma once
// The keys a hold keeps from the application, and the order in which they are sent again.
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::platform::win32 {

// One key event as the low-level hook saw it: enough to send it again.
struct HeldKey {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    bool extended = false;
    bool release = false;
    bool operator==(const HeldKey&) const = default;
};

// A key no layout assigns. Tapped next to a lone Alt or Windows key that we press or release, so
// that the application does not take that as "Alt alone" (menu bar) or "Windows key alone"
// (Start menu).
inline constexpr std::uint16_t mask_key = 0xE8;

// Shift, Ctrl, Alt and Windows keys, left and right: the keys whose state is asked at a hold's
// start (the low-level hook reports these, never the generic ones).
std::span<const std::uint16_t> modifier_keys();

// The release (or press) of a modifier as we send it, with the mask tap where one is needed.
std::vector<HeldKey> modifier_releases(std::span<const std::uint16_t> modifiers);

// What to send when the hold ends, given the modifiers released at its start and the keys it
// held, in order.
//
// The user pressed those modifiers before the hold and the application saw the presses; we
// released them so that the run's keys arrive alone. The held keys were typed with them down,
// so each released modifier is pressed again right before the first held press of a key that is
// not a modifier (that key and the ones after it come out as typed). A modifier whose held release
// comes before any such press is not pressed again and its release is dropped: the application
// has it up already. A modifier still down after the last held key is pressed again at the end, so
// the application's state matches the keyboard and the user's own release, when it comes,
// finds the key down. Nothing is left down that the user does not hold.
std::vector<HeldKey> delivery_order(std::span<const std::uint16_t> released, std::span<const HeldKey> held);

}  // namespace vantrel::platform::win32
