#include "platform/common/early_keys.h"

#include <array>
#include <cstdint>


namespace vantrel::platform {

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

// Characters (Unicode scalar values): lead bytes, not continuation bytes.
std::size_t count_characters(const std::string& text) {
    std::size_t count = 0;
    for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) == 0x80 ? 0 : 1;
    return count;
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

std::optional<std::size_t> characters_added_by(const std::vector<InputEvent>& early) {
    std::size_t added = 0;
    for (const InputEvent& event : early) {
        switch (event.kind) {
            case EventKind::KeyRelease:
            case EventKind::MouseMove:
                continue;
            case EventKind::KeyPress:
                break;
            default:
                return std::nullopt;  // a click or the wheel may move the caret
        }
        if (event.key == vk::Back) {
            if (added == 0) return std::nullopt;
            --added;
        } else if (event.key == vk::Space) {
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

}  // namespace vantrel::platform
