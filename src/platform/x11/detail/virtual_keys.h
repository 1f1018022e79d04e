#pragma once
// Windows virtual-key codes for X keysyms, both ways.
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace vantrel::platform::x11 {

// The virtual-key code of a key whose unshifted keysym is `sym`; 0 when it has none.
std::uint16_t virtual_key_for_keysym(xkb_keysym_t sym);

// For keys whose keysym has no code (a digit row that gives symbols first, punctuation of other
// layouts): the code of the key at the same place on a US keyboard, from its evdev keycode.
std::uint16_t virtual_key_for_position(xkb_keycode_t keycode);

// The evdev keycode (+8) of the key that sits where `virtual_key` sits on a US keyboard; 0 when
// the table has no place for it. For layouts that lack the key's keysym altogether (a Cyrillic
// layout has no "v", yet Ctrl+V must still paste).
xkb_keycode_t position_for_virtual_key(std::uint16_t virtual_key);

// The keysym that synthesising `virtual_key` sends; XKB_KEY_NoSymbol when it is not supported.
xkb_keysym_t keysym_for_virtual_key(std::uint16_t virtual_key);

}  // namespace vantrel::platform::x11
