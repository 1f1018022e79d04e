#include "engine/early_keys.h"

#include <array>
#include <cstdint>

#include "engine/utf8_text.h"

namespace vantrel::engine {

namespace {

// Keys that change nothing in the text by themselves.
constexpr std::array<std::uint16_t, 13> modifier_keys = {
    0x10, 0x11, 0x12,              // Shift, Ctrl, Alt
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,  // their left and right keys
    0x14,                          // Caps Lock
    0x90,                          // Num Lock
    0x5B, 0x5C,                    // the system keys
};

bool is_modifier(std::uint16_t key) {
    for (std::uint16_t modifier : modifier_keys) {
        if (modifier == key) return true;
    }
    return false;
}

// Text that types characters; control characters (Tab, a letter with Ctrl) may move the focus or
// run a shortcut instead.
bool is_plain_text(const std::string& text) {
    if (text.empty()) return false;
    for (char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::optional<std::size_t> characters_added_by(const std::vector<platform::InputEvent>& early) {
    std::size_t added = 0;
    for (const platform::InputEvent& event : early) {
        switch (event.kind) {
            case platform::EventKind::KeyRelease:
            case platform::EventKind::MouseMove:
                continue;
            case platform::EventKind::KeyPress:
                break;
            default:
                return std::nullopt;  // a click or the wheel may move the caret
        }
        if (event.key == platform::vk::Back) {
            if (added == 0) return std::nullopt;
            --added;
        } else if (event.key == platform::vk::Space) {
            ++added;
        } else if (event.text && is_plain_text(*event.text)) {
            added += count_characters(*event.text);  // one Backspace per character
        } else if (!event.text && is_modifier(event.key)) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    return added;
}

}  // namespace vantrel::engine
