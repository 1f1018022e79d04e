#pragma once
// What the key hold needs to know of the keys this program synthesises.
#include <cstdint>

namespace vantrel::platform::win32 {

// True while a key pressed through synthesize_key(s) has not been released through them.
bool is_pressed_by_program(std::uint16_t virtual_key);

}  // namespace vantrel::platform::win32
