#include "platform/common/early_keys.h"

#include <cstdint>
#include <string>


namespace vantrel::platform {

namespace {

// Keys that change nothing in the text by themselves: the modifiers, Caps Lock and Num Lock.
bool changes_no_text(std::uint16_t key) { return is_modifier_key(key) || key == 0x14 || key == 0x90; }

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
        } else if (!event.text && changes_no_text(event.key)) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    return added;
}

}  // namespace vantrel::platform
