#pragma once
// STRING, the oldest X text target, is Latin-1.
#include <string>
#include <string_view>

namespace vantrel::platform::x11 {

std::string latin1_to_utf8(std::string_view latin1);

// Characters beyond Latin-1, and bytes that are not UTF-8, become '?'.
std::string utf8_to_latin1(std::string_view utf8);

}  // namespace vantrel::platform::x11
