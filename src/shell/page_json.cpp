#include "shell/page_json.h"

namespace vantrel::shell {
namespace {

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 code unit of the escape "\uXXXX" that begins at `at`, or -1 when none begins there.
int escaped_unit(std::string_view text, std::size_t at) {
    if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
    std::optional<std::string> replaced;
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            in_string = !in_string;
            ++i;
            continue;
        }
        if (!in_string || c != '\\') {
            ++i;
            continue;
        }
        const int unit = escaped_unit(text, i);
        if (unit < 0) {
            i += 2;  // another escape, or a broken one that the reader refuses
            continue;
        }
        if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + kEscapeLength))) {
            i += 2 * kEscapeLength;  // a whole pair
            continue;
        }
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (!replaced) replaced.emplace(text);
            replaced->replace(i, kEscapeLength, "\\ufffd");
        }
        i += kEscapeLength;
    }
    return replaced;
}

Result<Json, std::string> parse_page_json(std::string_view text) {
    // The reader takes a NUL byte for the end of its input and would accept whatever follows;
    // JSON has no place for one outside a string, and inside a string it must be escaped.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return Err{"syntax error at byte " + std::to_string(nul + 1) + ": a NUL byte is not JSON"};
    }
    const std::optional<std::string> replaced = replace_lone_surrogate_escapes(text);
    const std::string_view readable = replaced ? std::string_view(*replaced) : text;
    try {
        return Json::parse(readable.begin(), readable.end());
    } catch (const Json::exception& error) {
        return Err{std::string(error.what())};
    }
}

}  // namespace vantrel::shell
