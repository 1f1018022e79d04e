#pragma once
// Which keys are modifiers, as the server's modifier map says: the one test of the X11 backend
// for "is this key a modifier", for the keys the user holds and the keys we send.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::platform::x11 {

class ModifierMap {
public:
    // Sends the request; `read` takes its reply, so other requests can go out in between.
    static xcb_get_modifier_mapping_cookie_t ask(xcb_connection_t* c) { return xcb_get_modifier_mapping(c); }
    static std::optional<ModifierMap> read(xcb_connection_t* c, xcb_get_modifier_mapping_cookie_t cookie);
    static std::optional<ModifierMap> load(xcb_connection_t* c) { return read(c, ask(c)); }

    // The modifier bits (Shift, Lock, Control, Mod1..Mod5) that `keycode` sets; 0 for other keys.
    std::uint8_t bits_of(std::uint8_t keycode) const;
    bool is_modifier(std::uint8_t keycode) const { return bits_of(keycode) != 0; }

private:
    std::vector<std::uint8_t> keycodes_;  // 8 rows of keycodes_per_modifier_
    int keycodes_per_modifier_ = 0;
};

}  // namespace vantrel::platform::x11
