#pragma once
// The name and version the shell reports for the running application.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::shell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // after "-", without it; empty when none
    std::string build;        // after "+", without it; empty when none

    bool operator==(const SemanticVersion&) const = default;
};

// "1.0.0", "2.1.3-rc.1+build.5". Errors name what is wrong, e.g. "unexpected end of input while
// parsing minor version number".
Result<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// "1.0.0" again, with "-pre" and "+build" when present.
std::string to_string(const SemanticVersion& version);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
};

}  // namespace vantrel::shell
