#pragma once
// UTF-8 <-> UTF-16 for the Windows calls, which all speak UTF-16.
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform::win32 {

// Strict: a lone surrogate gives nullopt.
std::optional<std::string> utf16_to_utf8(std::wstring_view text);

// Bytes that are not UTF-8 become U+FFFD.
std::wstring utf8_to_utf16(std::string_view text);

}  // namespace vantrel::platform::win32
