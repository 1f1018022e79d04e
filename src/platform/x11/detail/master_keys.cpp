#include "platform/x11/detail/master_keys.h"

#include <xcb/xtest.h>

namespace vantrel::platform::x11 {

std::vector<std::uint8_t> keys_down(const xcb_query_keymap_reply_t& keymap) {
    std::vector<std::uint8_t> down;
    for (unsigned code = 8; code < 256; ++code) {
        if (((keymap.keys[code / 8] >> (code % 8)) & 1u) != 0) down.push_back(static_cast<std::uint8_t>(code));
    }
    return down;
}

void release_on_master(xcb_connection_t* c, std::span<const std::uint8_t> keycodes) {
    for (std::uint8_t keycode : keycodes) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
}

}  // namespace vantrel::platform::x11
