#include "platform/x11/detail/keyboard_layout.h"

// The XKB protocol header names a field "explicit", a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

namespace vantrel::platform::x11 {

std::optional<KeyboardLayout> KeyboardLayout::load(xcb_connection_t* connection, LayoutError& error) {
    KeyboardLayout layout;
    layout.connection_ = connection;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t error_base = 0;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor,
                                     &layout.xkb_event_base_, &error_base)) {
        error = {"XkbExtension", 1};
        return std::nullopt;
    }
    layout.device_id_ = xkb_x11_get_core_keyboard_device_id(connection);
    layout.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (layout.device_id_ < 0 || !layout.context_) {
        error = {"Keymap", 1};
        return std::nullopt;
    }

    constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t kMapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details = {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    auto cookie = xcb_xkb_select_events_aux_checked(connection, static_cast<xcb_xkb_device_spec_t>(layout.device_id_),
                                                    kEvents, 0, 0, kMapParts, kMapParts, &details);
    if (XcbPtr<xcb_generic_error_t> failure{xcb_request_check(connection, cookie)}) {
        error = {"XkbExtension", failure->error_code};
        return std::nullopt;
    }
    if (!layout.reload()) {
        error = {"Keymap", 1};
        return std::nullopt;
    }
    return layout;
}

bool KeyboardLayout::reload() {
    XkbKeymap keymap(
        xkb_x11_keymap_new_from_device(context_.get(), connection_, device_id_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return false;
    }
    keymap_ = std::move(keymap);
    return true;
}

bool KeyboardLayout::handle_event(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    bool changed = false;
    if (type == XCB_MAPPING_NOTIFY) {
        changed = true;
    } else if (type == xkb_event_base_) {
        // Every XKB event carries its own kind in the second byte.
        const std::uint8_t xkb_type = event.pad0;
        changed = xkb_type == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb_type == XCB_XKB_MAP_NOTIFY;
    }
    return changed && reload();
}

std::optional<KeyPosition> KeyboardLayout::find_keysym(xkb_keysym_t sym) const {
    xkb_keymap* map = keymap_.get();
    const xkb_keycode_t first = xkb_keymap_min_keycode(map);
    const xkb_keycode_t last = xkb_keymap_max_keycode(map);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(map);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            for (xkb_keycode_t key = first; key <= last; ++key) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(map, key, layout, level, &syms);
                for (int i = 0; i < count; ++i) {
                    if (syms[i] == sym) {
                        return KeyPosition{key, level == 1};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::platform::x11
