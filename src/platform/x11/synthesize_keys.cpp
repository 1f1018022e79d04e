// synthesize_key: XTEST key events on a connection of their own, opened on first use. The keycode
// for a key is looked up in the current keymap, which follows layout changes through the
// connection's keymap events, read before every key.
//
// A key that the user's held modifiers would change (Ctrl+V arriving as Ctrl+Shift+V, which is no
// paste; Backspace as Ctrl+Backspace) is sent with those modifiers released first. They are not
// pressed again: a user who lets go of one during that instant would find it stuck down (the
// server drops a release for a key that is already up), and a stuck Ctrl takes the whole
// keyboard. Still holding it, the user presses it again.
//
// The server keeps a key that we pressed held after our connection is gone, so a program that
// ends in the middle of a paste would leave Ctrl down for every later key the user types. Keys we
// hold are therefore released when the program ends, and nothing more is sent after that
// (release_program_keys); and the events of one batch (a press with its release, the paste
// chord) go out in one flush, so that the program cannot end between them.
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/common/made_on_first_use.h"
#include "platform/keyboard.h"
#include "platform/x11/detail/keyboard_layout.h"
#include "platform/x11/detail/master_keys.h"
#include "platform/x11/detail/modifier_map.h"
#include "platform/x11/detail/virtual_keys.h"
#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform {
namespace x11 {
namespace {

class KeySender {
public:
    bool send(std::span<const KeyStroke> strokes);
    // Releases every key this sender holds down and refuses every later key.
    void release_all_and_refuse();
    // Drops the connection, after the releases have reached the server.
    void close();

private:
    bool connect();
    // Queues the stroke's events; false when the key has no place on the keyboard.
    bool queue(const KeyStroke& stroke, const ModifierMap& modifiers, const std::vector<std::uint8_t>& held_by_user);
    void fake_key(std::uint8_t type, std::uint8_t keycode);
    // Modifier keys that are down but were not pressed through this sender.
    std::vector<std::uint8_t> modifiers_held_by_user(const ModifierMap& modifiers,
                                                     const xcb_query_keymap_reply_t* keymap) const;

    std::mutex mutex_;
    std::optional<DisplayConnection> display_;
    std::optional<KeyboardLayout> layout_;
    std::vector<std::uint8_t> pressed_by_us_;  // keys this sender pressed and has not released
    bool closed_ = false;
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

bool KeySender::send(std::span<const KeyStroke> strokes) {
    std::lock_guard lock(mutex_);
    if (closed_ || !connect()) {
        return false;
    }
    xcb_connection_t* c = display_->connection.get();
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        layout_->handle_event(*event);
    }
    // Asked once, before any event of the batch is queued (a reply would flush them early).
    const xcb_get_modifier_mapping_cookie_t map_cookie = ModifierMap::ask(c);
    const xcb_query_keymap_cookie_t keymap_cookie = xcb_query_keymap(c);
    const std::optional<ModifierMap> modifiers = ModifierMap::read(c, map_cookie);
    XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, keymap_cookie, nullptr));
    const ModifierMap none;
    const ModifierMap& map = modifiers ? *modifiers : none;
    const std::vector<std::uint8_t> held_by_user = modifiers_held_by_user(map, keymap.get());
    bool all = true;
    for (const KeyStroke& stroke : strokes) {
        all = queue(stroke, map, held_by_user) && all;
    }
    // One flush for the whole batch: the program cannot end between a press and its release.
    return wait_for_server(display_->connection.get()) && all;
}

bool KeySender::queue(const KeyStroke& stroke, const ModifierMap& modifiers,
                      const std::vector<std::uint8_t>& held_by_user) {
    const xkb_keysym_t sym = keysym_for_virtual_key(stroke.virtual_key);
    if (sym == XKB_KEY_NoSymbol) {
        return false;
    }
    const std::optional<KeyPosition> key = layout_->find_keysym(sym);
    const xkb_keycode_t found = key ? key->keycode : position_for_virtual_key(stroke.virtual_key);
    if (found == 0 || found > 255) {
        return false;
    }
    const auto keycode = static_cast<std::uint8_t>(found);
    std::erase(pressed_by_us_, keycode);
    if (stroke.direction == KeyDirection::Release) {
        fake_key(XCB_KEY_RELEASE, keycode);
        return true;
    }
    if (!modifiers.is_modifier(keycode)) release_on_master(display_->connection.get(), held_by_user);
    pressed_by_us_.push_back(keycode);
    fake_key(XCB_KEY_PRESS, keycode);
    return true;
}

void KeySender::fake_key(std::uint8_t type, std::uint8_t keycode) {
    xcb_test_fake_input(display_->connection.get(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void KeySender::release_all_and_refuse() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (display_ && xcb_connection_has_error(display_->connection.get()) == 0) {
        for (std::uint8_t keycode : pressed_by_us_) {
            fake_key(XCB_KEY_RELEASE, keycode);
        }
        wait_for_server(display_->connection.get());
    }
    pressed_by_us_.clear();
}

void KeySender::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    layout_.reset();
    display_.reset();
}

std::vector<std::uint8_t> KeySender::modifiers_held_by_user(const ModifierMap& modifiers,
                                                             const xcb_query_keymap_reply_t* keymap) const {
    std::vector<std::uint8_t> held;
    if (keymap == nullptr) return held;
    for (std::uint8_t keycode : keys_down(*keymap)) {
        const bool ours = std::find(pressed_by_us_.begin(), pressed_by_us_.end(), keycode) != pressed_by_us_.end();
        if (modifiers.is_modifier(keycode) && !ours) held.push_back(keycode);
    }
    return held;
}

// Other threads may send during exit; the program's end looks for it without making one.
MadeOnFirstUse<KeySender> key_sender;

}  // namespace
}  // namespace x11

bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction) {
    const KeyStroke stroke{virtual_key, direction};
    return x11::key_sender.get().send(std::span<const KeyStroke>(&stroke, 1));
}

bool synthesize_keys(std::span<const KeyStroke> strokes) { return x11::key_sender.get().send(strokes); }

void release_program_keys() {
    if (x11::KeySender* sender = x11::key_sender.if_made()) sender->release_all_and_refuse();
}

void close_key_sender() {
    if (x11::KeySender* sender = x11::key_sender.if_made()) sender->close();
}

}  // namespace vantrel::platform
