#include "platform/x11/detail/virtual_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

namespace vantrel::platform::x11 {
namespace {

struct KeysymCode {
    xkb_keysym_t sym;
    std::uint16_t vk;
};

// Where two keysyms share a code, the first one listed is the one synthesis sends.
constexpr KeysymCode kKeysymCodes[] = {
    {XKB_KEY_BackSpace, 0x08}, {XKB_KEY_Tab, 0x09}, {XKB_KEY_ISO_Left_Tab, 0x09}, {XKB_KEY_Clear, 0x0C},
    {XKB_KEY_KP_Begin, 0x0C}, {XKB_KEY_Return, 0x0D}, {XKB_KEY_KP_Enter, 0x0D}, {XKB_KEY_Pause, 0x13},
    {XKB_KEY_Caps_Lock, 0x14}, {XKB_KEY_Escape, 0x1B}, {XKB_KEY_space, 0x20}, {XKB_KEY_KP_Space, 0x20},
    {XKB_KEY_Prior, 0x21}, {XKB_KEY_KP_Prior, 0x21}, {XKB_KEY_Next, 0x22}, {XKB_KEY_KP_Next, 0x22},
    {XKB_KEY_End, 0x23}, {XKB_KEY_KP_End, 0x23}, {XKB_KEY_Home, 0x24}, {XKB_KEY_KP_Home, 0x24},
    {XKB_KEY_Left, 0x25}, {XKB_KEY_KP_Left, 0x25}, {XKB_KEY_Up, 0x26}, {XKB_KEY_KP_Up, 0x26},
    {XKB_KEY_Right, 0x27}, {XKB_KEY_KP_Right, 0x27}, {XKB_KEY_Down, 0x28}, {XKB_KEY_KP_Down, 0x28},
    {XKB_KEY_Print, 0x2C}, {XKB_KEY_Insert, 0x2D}, {XKB_KEY_KP_Insert, 0x2D}, {XKB_KEY_Delete, 0x2E},
    {XKB_KEY_KP_Delete, 0x2E}, {XKB_KEY_Super_L, 0x5B}, {XKB_KEY_Super_R, 0x5C}, {XKB_KEY_Menu, 0x5D},
    {XKB_KEY_KP_0, 0x60}, {XKB_KEY_KP_1, 0x61}, {XKB_KEY_KP_2, 0x62}, {XKB_KEY_KP_3, 0x63},
    {XKB_KEY_KP_4, 0x64}, {XKB_KEY_KP_5, 0x65}, {XKB_KEY_KP_6, 0x66}, {XKB_KEY_KP_7, 0x67},
    {XKB_KEY_KP_8, 0x68}, {XKB_KEY_KP_9, 0x69}, {XKB_KEY_KP_Multiply, 0x6A}, {XKB_KEY_KP_Add, 0x6B},
    {XKB_KEY_KP_Separator, 0x6C}, {XKB_KEY_KP_Subtract, 0x6D}, {XKB_KEY_KP_Decimal, 0x6E},
    {XKB_KEY_KP_Divide, 0x6F}, {XKB_KEY_Num_Lock, 0x90}, {XKB_KEY_Scroll_Lock, 0x91},
    {XKB_KEY_Shift_L, 0xA0}, {XKB_KEY_Shift_R, 0xA1}, {XKB_KEY_Control_L, 0xA2}, {XKB_KEY_Control_R, 0xA3},
    {XKB_KEY_Alt_L, 0xA4}, {XKB_KEY_Meta_L, 0xA4}, {XKB_KEY_Alt_R, 0xA5}, {XKB_KEY_ISO_Level3_Shift, 0xA5},
    {XKB_KEY_semicolon, 0xBA}, {XKB_KEY_equal, 0xBB}, {XKB_KEY_comma, 0xBC}, {XKB_KEY_minus, 0xBD},
    {XKB_KEY_period, 0xBE}, {XKB_KEY_slash, 0xBF}, {XKB_KEY_grave, 0xC0}, {XKB_KEY_bracketleft, 0xDB},
    {XKB_KEY_backslash, 0xDC}, {XKB_KEY_bracketright, 0xDD}, {XKB_KEY_apostrophe, 0xDE},
};

// evdev keycodes (+8) of the US letter, digit row and punctuation keys.
constexpr std::pair<xkb_keycode_t, std::uint16_t> kPositionCodes[] = {
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, 0xBD}, {21, 0xBB}, {34, 0xDB}, {35, 0xDD}, {47, 0xBA}, {48, 0xDE},
    {49, 0xC0}, {51, 0xDC}, {59, 0xBC}, {60, 0xBE}, {61, 0xBF}, {94, 0xE2},
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'},
    {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'},
    {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'},
    {57, 'N'}, {58, 'M'},
};

}  // namespace

std::uint16_t virtual_key_for_keysym(xkb_keysym_t sym) {
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) {
        return static_cast<std::uint16_t>('A' + (sym - XKB_KEY_a));
    }
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) {
        return static_cast<std::uint16_t>('A' + (sym - XKB_KEY_A));
    }
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) {
        return static_cast<std::uint16_t>('0' + (sym - XKB_KEY_0));
    }
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) {
        return static_cast<std::uint16_t>(0x70 + (sym - XKB_KEY_F1));
    }
    for (const KeysymCode& entry : kKeysymCodes) {
        if (entry.sym == sym) {
            return entry.vk;
        }
    }
    return 0;
}

std::uint16_t virtual_key_for_position(xkb_keycode_t keycode) {
    for (const auto& [code, vk] : kPositionCodes) {
        if (code == keycode) {
            return vk;
        }
    }
    return 0;
}

xkb_keycode_t position_for_virtual_key(std::uint16_t virtual_key) {
    for (const auto& [code, vk] : kPositionCodes) {
        if (vk == virtual_key) {
            return code;
        }
    }
    return 0;
}

xkb_keysym_t keysym_for_virtual_key(std::uint16_t virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return XKB_KEY_a + (virtual_key - 'A');
    }
    if (virtual_key >= '0' && virtual_key <= '9') {
        return XKB_KEY_0 + (virtual_key - '0');
    }
    if (virtual_key >= 0x70 && virtual_key <= 0x87) {
        return XKB_KEY_F1 + (virtual_key - 0x70);
    }
    for (const KeysymCode& entry : kKeysymCodes) {
        if (entry.vk == virtual_key) {
            return entry.sym;
        }
    }
    return XKB_KEY_NoSymbol;
}

}  // namespace vantrel::platform::x11
