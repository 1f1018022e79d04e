#include <array>
#include <cstdint>

#include "platform/keyboard.h"

namespace vantrel::platform {

bool is_modifier_key(std::uint16_t virtual_key) {
    static constexpr std::array<std::uint16_t, 11> modifiers = {
        0x10, 0x11, 0x12,                    // Shift, Ctrl, Alt
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,  // their left and right keys
        0x5B, 0x5C,                          // the system keys
    };
    for (std::uint16_t modifier : modifiers) {
        if (modifier == virtual_key) return true;
    }
    return false;
}

}  // namespace vantrel::platform
