#include "platform/x11/detail/modifier_map.h"

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform::x11 {

std::optional<ModifierMap> ModifierMap::read(xcb_connection_t* c, xcb_get_modifier_mapping_cookie_t cookie) {
    XcbPtr<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(c, cookie, nullptr));
    if (!reply) return std::nullopt;
    ModifierMap map;
    map.keycodes_per_modifier_ = reply->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    map.keycodes_.assign(codes, codes + 8 * map.keycodes_per_modifier_);
    return map;
}

std::uint8_t ModifierMap::bits_of(std::uint8_t keycode) const {
    if (keycode == 0 || keycodes_per_modifier_ == 0) return 0;
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < keycodes_.size(); ++i) {
        if (keycodes_[i] == keycode) {
            bits |= static_cast<std::uint8_t>(1u << (i / static_cast<std::size_t>(keycodes_per_modifier_)));
        }
    }
    return bits;
}

}  // namespace vantrel::platform::x11
