#include "platform/x11/detail/key_translator.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>

#include "platform/x11/detail/virtual_keys.h"

namespace vantrel::platform::x11 {
namespace {

const char* compose_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

bool is_keypad_keysym(xkb_keysym_t sym) { return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_9; }

// Delete gives DEL (0x7f) in xkbcommon; it is an editing key without text here, like the arrows.
bool gives_no_text(xkb_keysym_t sym) { return sym == XKB_KEY_Delete || sym == XKB_KEY_KP_Delete; }

std::optional<std::string> utf8_of_key(xkb_state* state, xkb_keycode_t keycode) {
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

KeyTranslator::KeyTranslator(xkb_keymap* keymap) {
    compose_context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (compose_context_) {
        compose_table_.reset(xkb_compose_table_new_from_locale(compose_context_.get(), compose_locale(),
                                                               XKB_COMPOSE_COMPILE_NO_FLAGS));
    }
    if (compose_table_) {
        compose_.reset(xkb_compose_state_new(compose_table_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
    }
    set_keymap(keymap);
}

void KeyTranslator::set_keymap(xkb_keymap* keymap) {
    keymap_ = keymap;
    state_.reset(xkb_state_new(keymap));
    if (compose_) {
        xkb_compose_state_reset(compose_.get());
    }
}

void KeyTranslator::apply_core_state(std::uint16_t core_state) {
    // The low byte holds the eight core modifiers, bits 13-14 the layout group.
    const xkb_mod_mask_t modifiers = core_state & 0xffu;
    const xkb_layout_index_t group = (core_state >> 13) & 0x3u;
    xkb_state_update_mask(state_.get(), modifiers, 0, 0, 0, 0, group);
}

std::uint16_t KeyTranslator::virtual_key(xkb_keycode_t keycode, std::uint16_t core_state) {
    if (!state_) {
        return 0;
    }
    apply_core_state(core_state);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_.get(), keycode);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &syms);
    xkb_keysym_t sym = count > 0 ? syms[0] : XKB_KEY_NoSymbol;
    if (is_keypad_keysym(sym)) {
        // Keypad keys give digits or navigation keys depending on Num Lock.
        sym = xkb_state_key_get_one_sym(state_.get(), keycode);
    }
    const std::uint16_t code = virtual_key_for_keysym(sym);
    return code != 0 ? code : virtual_key_for_position(keycode);
}

TranslatedKey KeyTranslator::press(xkb_keycode_t keycode, std::uint16_t core_state) {
    TranslatedKey key;
    key.virtual_key = virtual_key(keycode, core_state);
    if (!state_) {
        return key;
    }
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_.get(), keycode);
    if (compose_ && xkb_compose_state_feed(compose_.get(), sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose_.get())) {
            case XKB_COMPOSE_COMPOSING:
                return key;
            case XKB_COMPOSE_COMPOSED: {
                char buffer[64];
                const int length = xkb_compose_state_get_utf8(compose_.get(), buffer, sizeof buffer);
                xkb_compose_state_reset(compose_.get());
                if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
                    key.text = std::string(buffer, static_cast<std::size_t>(length));
                }
                return key;
            }
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(compose_.get());
                return key;
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    if (!gives_no_text(sym)) {
        key.text = utf8_of_key(state_.get(), keycode);
    }
    return key;
}

}  // namespace vantrel::platform::x11
