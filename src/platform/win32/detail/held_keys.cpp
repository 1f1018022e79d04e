#include "platform/win32/detail/held_keys.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/keyboard.h"

namespace vantrel::platform::win32 {
namespace {

constexpr std::array<std::uint16_t, 8> modifiers = {
    VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN,
};

// The right-hand Ctrl and Alt and both Windows keys are extended keys; the Shifts and the
// left Ctrl and Alt are not.
bool is_extended_modifier(std::uint16_t key) {
    return key == VK_RCONTROL || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
}

// Alone, these two open a menu when they go up.
bool needs_mask(std::uint16_t key) {
    return key == VK_LMENU || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
}

HeldKey modifier_event(std::uint16_t key, bool release) {
    return HeldKey{key, static_cast<std::uint16_t>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)), is_extended_modifier(key),
                   release};
}

void add_mask_tap(std::vector<HeldKey>& out) {
    out.push_back(HeldKey{mask_key, 0, false, false});
    out.push_back(HeldKey{mask_key, 0, false, true});
}

// A modifier pressed again: its press, then the mask tap where the key needs one, so that the
// user's own release after it is not "alone".
void add_press(std::vector<HeldKey>& out, const HeldKey& press) {
    out.push_back(press);
    if (needs_mask(press.virtual_key)) add_mask_tap(out);
}

}  // namespace

std::span<const std::uint16_t> modifier_keys() { return modifiers; }

std::vector<HeldKey> modifier_releases(std::span<const std::uint16_t> keys) {
    std::vector<HeldKey> out;
    for (std::uint16_t key : keys) {
        if (needs_mask(key)) add_mask_tap(out);
        out.push_back(modifier_event(key, true));
    }
    return out;
}

std::vector<HeldKey> delivery_order(std::span<const std::uint16_t> released, std::span<const HeldKey> held) {
    std::vector<std::uint16_t> pending(released.begin(), released.end());
    const auto press_pending = [&](std::vector<HeldKey>& out) {
        for (std::uint16_t key : pending) add_press(out, modifier_event(key, false));
        pending.clear();
    };
    std::vector<HeldKey> out;
    for (const HeldKey& key : held) {
        const auto waiting = std::find(pending.begin(), pending.end(), key.virtual_key);
        if (waiting != pending.end()) {
            pending.erase(waiting);
            // Its release: already up. A repeat of its press: that press puts it down again.
            if (!key.release) add_press(out, key);
            continue;
        }
        if (!key.release && !is_modifier_key(key.virtual_key)) press_pending(out);
        out.push_back(key);
    }
    press_pending(out);
    return out;
}

}  // namespace vantrel::platform::win32
