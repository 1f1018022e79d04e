// synthesize_key: XTEST key events on a connection of their own, opened on first use. The keycode
// for a key is looked up in the current keymap, which follows layout changes through the
// connection's keymap events, read before every key.
#include <xcb/xtest.h>

#include <mutex>
#include <optional>

#include "platform/keyboard.h"
#include "platform/x11/keyboard_layout.h"
#include "platform/x11/virtual_keys.h"
#include "platform/x11/xcb_handles.h"

namespace vantrel::platform {
namespace x11 {
namespace {

class KeySender {
public:
    bool send(std::uint16_t virtual_key, KeyDirection direction);

private:
    bool connect();

    std::mutex mutex_;
    std::optional<DisplayConnection> display_;
    std::optional<KeyboardLayout> layout_;
};

bool KeySender::connect() {
    if (display_ && xcb_connection_has_error(display_->connection.get()) == 0) {
        return true;
    }
    layout_.reset();
    display_.reset();
    ConnectResult result = connect_display();
    if (!result.display) {
        return false;
    }
    xcb_connection_t* c = result.display->connection.get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        return false;
    }
    LayoutError error;
    layout_ = KeyboardLayout::load(c, error);
    if (!layout_) {
        return false;
    }
    display_ = std::move(result.display);
    return true;
}

bool KeySender::send(std::uint16_t virtual_key, KeyDirection direction) {
    const xkb_keysym_t sym = keysym_for_virtual_key(virtual_key);
    if (sym == XKB_KEY_NoSymbol) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!connect()) {
        return false;
    }
    xcb_connection_t* c = display_->connection.get();
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        layout_->handle_event(*event);
    }
    const std::optional<KeyPosition> key = layout_->find_keysym(sym);
    if (!key || key->keycode > 255) {
        return false;
    }
    const std::uint8_t type = direction == KeyDirection::Press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    auto cookie = xcb_test_fake_input_checked(c, type, static_cast<std::uint8_t>(key->keycode), XCB_CURRENT_TIME,
                                              XCB_NONE, 0, 0, 0);
    // Checking the request waits until the server has taken the event, like a sync.
    XcbPtr<xcb_generic_error_t> failure(xcb_request_check(c, cookie));
    return !failure && xcb_connection_has_error(c) == 0;
}

KeySender& key_sender() {
    static KeySender* sender = new KeySender;  // never destroyed: other threads may send during exit
    return *sender;
}

}  // namespace
}  // namespace x11

bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction) {
    return x11::key_sender().send(virtual_key, direction);
}

}  // namespace vantrel::platform
