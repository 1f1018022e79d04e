/*
 * Turns version text into three numbers and two optional identifier strings, and back again. One
 * cursor runs left to right through the text: each helper reads its piece from it, leaves it just
 * past what was accepted, and on failure returns an error text that the caller passes on
 * unchanged. The numbers come first, then an optional "-" part, then an optional "+" part, and
 * anything left over makes the whole text fail.
 */
#include "shell/package_info.h"

#include <cctype>
#include <limits>

namespace vantrel::shell {
namespace {

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos == text.size(); }
    // Needs at_end() to be false: the index is not checked, so callers test for the end first.
    char peek() const { return text[pos]; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One numeric part: digits only, no leading zero (unless the number is 0), fits 64 bits.
Result<std::uint64_t, std::string> parse_number(Cursor& in, const char* what) {
    if (in.at_end()) return Err(std::string("unexpected end of input while parsing ") + what);
    if (!is_digit(in.peek()))
        return Err(std::string("unexpected character '") + in.peek() + "' while parsing " + what);
    // "0.1.0" passes because a dot follows the zero; "01.0.0" fails here before any digit is
    // consumed.
    if (in.peek() == '0' && in.pos + 1 < in.text.size() && is_digit(in.text[in.pos + 1]))
        return Err(std::string("invalid leading zero in ") + what);
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    while (!in.at_end() && is_digit(in.peek())) {
        const std::uint64_t digit = static_cast<std::uint64_t>(in.peek() - '0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. The maximum
        // is 18446744073709551615: with 1844674407370955161 read so far, a final 5 gives a limit
        // of 1844674407370955161 and passes, while a final 6 lowers the limit to
        // 1844674407370955160 and fails.
        if (value > (max - digit) / 10) return Err(std::string("value of ") + what + " exceeds u64::MAX");
        value = value * 10 + digit;
        ++in.pos;
    }
    return value;
}

Result<Ok, std::string> expect_dot(Cursor& in, const char* after) {
    if (in.at_end()) return Err(std::string("unexpected end of input after ") + after);
    if (in.peek() != '.')
        return Err(std::string("unexpected character '") + in.peek() + "' after " + after);
    ++in.pos;
    return Ok{};
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty. Numeric pre-release identifiers carry
// no leading zero.
Result<std::string, std::string> parse_identifiers(Cursor& in, const char* what, bool numeric_rule,
                                                   char stop) {
    const std::size_t start = in.pos;
    std::size_t part_start = in.pos;
    // Checks the identifier from part_start up to `end`. It runs at each dot and once more after
    // the loop, so an empty part, "a..b" and a trailing dot all fail as empty segments.
    auto close_part = [&](std::size_t end) -> Result<Ok, std::string> {
        const std::string_view part = in.text.substr(part_start, end - part_start);
        if (part.empty()) return Err(std::string("empty identifier segment in ") + what);
        bool numeric = true;
        for (char c : part) numeric = numeric && is_digit(c);
        // With the numeric rule "01" fails, while "0" and "01a" pass; build metadata is read
        // without the rule, so "001" is accepted there.
        if (numeric_rule && numeric && part.size() > 1 && part[0] == '0')
            return Err(std::string("invalid leading zero in ") + what + " identifier");
        return Ok{};
    };
    while (!in.at_end() && in.peek() != stop) {
        const char c = in.peek();
        if (c == '.') {
            if (auto r = close_part(in.pos); !r) return Err(r.error());
            part_start = in.pos + 1;
        } else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) {
            return Err(std::string("unexpected character '") + c + "' in " + what);
        }
        ++in.pos;
    }
    if (auto r = close_part(in.pos); !r) return Err(r.error());
    return std::string(in.text.substr(start, in.pos - start));
}

}  // namespace

Result<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    Cursor in{text};
    SemanticVersion v;
    auto major = parse_number(in, "major version number");
    if (!major) return Err(major.error());
    v.major = major.value();
    if (auto r = expect_dot(in, "major version number"); !r) return Err(r.error());
    auto minor = parse_number(in, "minor version number");
    if (!minor) return Err(minor.error());
    v.minor = minor.value();
    if (auto r = expect_dot(in, "minor version number"); !r) return Err(r.error());
    auto patch = parse_number(in, "patch version number");
    if (!patch) return Err(patch.error());
    v.patch = patch.value();
    if (!in.at_end() && in.peek() == '-') {
        ++in.pos;
        auto pre = parse_identifiers(in, "pre-release", true, '+');
        if (!pre) return Err(pre.error());
        v.pre_release = std::move(pre.value());
    }
    if (!in.at_end() && in.peek() == '+') {
        ++in.pos;
        // The NUL given as stop character does not hide trailing text: a NUL inside the input ends
        // the loop early and is then reported by the end check below.
        auto build = parse_identifiers(in, "build metadata", false, '\0');
        if (!build) return Err(build.error());
        v.build = std::move(build.value());
    }
    if (!in.at_end())
        return Err(std::string("unexpected character '") + in.peek() + "' after patch version number");
    return v;
}

std::string to_string(const SemanticVersion& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) text += "-" + version.pre_release;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

}  // namespace vantrel::shell
