/*
 * Supplies a builder whose two hooks are callable before either is set, and formats a shell error
 * as text with its fields quoted.
 */
#include "shell/application_builder.h"

#include <cstdio>

namespace vantrel::shell {

ApplicationBuilder make_application_builder() {
    return ApplicationBuilder{
        [](CommandCall) { return false; },
        [](AppHandle&) -> Result<Ok, std::string> { return Ok{}; },
    };
}

void set_command_handler(ApplicationBuilder& builder, CommandHandler handler) {
    builder.command_handler = std::move(handler);
}

void set_setup_hook(ApplicationBuilder& builder, SetupHook hook) { builder.setup_hook = std::move(hook); }

namespace {

// Between double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // The unsigned type lets bytes from 0x80 up pass through unchanged; as negative chars they
    // would fall under c < 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u{%x}", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string debug_form(const ShellError& error) {
    return "ShellError { kind: " + quoted(error.kind) + ", message: " + quoted(error.message) + " }";
}

}  // namespace vantrel::shell
