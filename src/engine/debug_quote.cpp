/*
 * Puts text in double quotes and escapes what would not print clearly. debug_quote walks the input
 * from the front: decode_utf8 tells how many bytes the next character takes, and shown_escaped
 * looks its code point up in the generated table. Each round removes at least one byte, so
 * malformed input also comes to an end.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/settings.h"

namespace vantrel::engine {

namespace {

// Both ends belong to the range.
struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Characters that do not print as themselves, and combining marks (which would join the quote
// or the character before them), generated from the Unicode character database.
constexpr CodePointRange escaped_ranges[] = {
#include "engine/escaped_code_points.inc"
};

bool shown_escaped(std::uint32_t point) {
    // Needs the table sorted and disjoint: the search finds the first range starting beyond the
    // point, so only the one before it can hold the point. With ranges 0x00-0x1F and 0x7F-0xA0,
    // 0x41 is checked against 0x1F and is not escaped.
    auto after = std::upper_bound(std::begin(escaped_ranges), std::end(escaped_ranges), point,
                                  [](std::uint32_t p, const CodePointRange& r) { return p < r.first; });
    return after != std::begin(escaped_ranges) && point <= std::prev(after)->last;
}

// Decodes one well-formed UTF-8 sequence at the start of `text`; 0 when it is not one.
std::size_t decode_utf8(std::string_view text, std::uint32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty.
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for zero, as well as surrogates and values beyond
    // Unicode.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

void append_hex_escape(std::string& out, const char* format, std::uint32_t value) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(value));
    out += escaped;
}

}  // namespace

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        std::uint32_t point = 0;
        const std::size_t length = decode_utf8(text, point);
        if (length == 0) {
            // Not UTF-8: show the byte itself rather than guess a character.
            append_hex_escape(out, "\\x%02x", static_cast<unsigned char>(text[0]));
            // Skips one byte only, so a valid character right after a stray byte is still shown.
            text.remove_prefix(1);
            continue;
        }
        switch (point) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (shown_escaped(point)) {
                    append_hex_escape(out, "\\u{%x}", point);
                } else {
                    out.append(text.substr(0, length));
                }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

}  // namespace vantrel::engine
