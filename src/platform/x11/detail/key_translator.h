#pragma once
// Turns a recorded key event (keycode and the core state before it) into the virtual-key code
// and the text the key produces, with the recorded modifiers and layout group, dead keys composed.
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform::x11 {

struct TranslatedKey {
    std::uint16_t virtual_key = 0;
    std::optional<std::string> text;
};

class KeyTranslator {
public:
    // Compose sequences come from the locale of LC_ALL, LC_CTYPE or LANG ("C" when none is set);
    // without a compose table dead keys give no text and the next key its own.
    explicit KeyTranslator(xkb_keymap* keymap);

    // Call after the keymap was reloaded; a half-typed compose sequence is dropped.
    void set_keymap(xkb_keymap* keymap);

    // A key press: feeds the compose sequence and gives the text, if any.
    TranslatedKey press(xkb_keycode_t keycode, std::uint16_t core_state);

    std::uint16_t virtual_key(xkb_keycode_t keycode, std::uint16_t core_state);

private:
    void apply_core_state(std::uint16_t core_state);

    xkb_keymap* keymap_ = nullptr;
    XkbState state_;
    XkbContext compose_context_;
    ComposeTable compose_table_;
    ComposeState compose_;
};

}  // namespace vantrel::platform::x11
