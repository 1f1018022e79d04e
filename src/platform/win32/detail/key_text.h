#pragma once
// The text a key press produces in the layout of the window the user is typing into.
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::platform::win32 {

// nullopt for keys without a character, dead keys and results that are not valid UTF-16.
std::optional<std::string> text_for_key_press(std::uint32_t virtual_key, std::uint32_t scan_code);

}  // namespace vantrel::platform::win32
