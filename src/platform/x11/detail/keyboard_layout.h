#pragma once
// The server's current keymap, read through XKB on one connection and reloaded whenever the
// server announces a new keyboard or keymap (a layout change), so nothing needs a restart.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform::x11 {

// Which step of setting up XKB failed, in the CamelCase form listen reports, and its code.
struct LayoutError {
    const char* part = "";
    int code = 0;
};

// A key that produces a keysym: its keycode and whether Shift must be held (second level).
struct KeyPosition {
    xkb_keycode_t keycode = 0;
    bool shifted = false;
};

class KeyboardLayout {
public:
    // Sets up XKB on `connection`, asks for keymap-change events and reads the keymap.
    static std::optional<KeyboardLayout> load(xcb_connection_t* connection, LayoutError& error);

    // Looks at one event of the connection; true when it changed the keymap (then reloaded).
    bool handle_event(const xcb_generic_event_t& event);

    xkb_keymap* keymap() const { return keymap_.get(); }

    // The first key (lowest layout, then lowest level, then lowest keycode) that gives `sym` in
    // one of the first two levels.
    std::optional<KeyPosition> find_keysym(xkb_keysym_t sym) const;

    // Reads the keymap again; false (keeping the old one) when it could not be read.
    bool reload();

private:
    KeyboardLayout() = default;

    xcb_connection_t* connection_ = nullptr;
    XkbContext context_;
    XkbKeymap keymap_;
    std::int32_t device_id_ = -1;
    std::uint8_t xkb_event_base_ = 0;
};

}  // namespace vantrel::platform::x11
