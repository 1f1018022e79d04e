/*
 * Formats a system error for a console line: the code in decimal, then the message in quotes with
 * its control bytes escaped.
 */
#include <cstdio>
#include <string>

#include "platform/thread.h"

namespace vantrel::platform {

namespace {

// System messages are plain ASCII in practice; anything that could break the line is escaped.
std::string quote_message(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20;
    // they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string debug_form(const SystemError& error) {
    return "SystemError { code: " + std::to_string(error.code) + ", message: " + quote_message(error.message) +
           " }";
}

}  // namespace vantrel::platform
