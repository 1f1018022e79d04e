#pragma once
// The shell's own origin, from which the packaged page is served. Only a page on it may call
// the application's commands without an access look-up.
#include <string>
#include <string_view>

namespace vantrel::shell {

inline constexpr std::string_view local_scheme = "vantrel";
inline constexpr std::string_view local_origin = "vantrel://localhost";

// The address of a page file: "index.html" -> "vantrel://localhost/index.html".
std::string local_url(std::string_view relative);

// True for the origin itself and any address on it; false for other hosts, ports, schemes, and
// look-alikes such as "vantrel://localhost.example/" or "vantrel://localhost@host/".
bool is_local_address(std::string_view uri);

}  // namespace vantrel::shell
