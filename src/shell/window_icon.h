#pragma once
// A window icon as raw pixels: 8-bit red, green, blue, alpha (not premultiplied), rows top to
// bottom, width * height * 4 bytes.
#include <cstdint>
#include <span>

namespace vantrel::shell {

struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace vantrel::shell
