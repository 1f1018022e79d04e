#pragma once
// Glob patterns for window labels: "*" matches any run of characters, "?" one character,
// "[...]" one character of a class ("[!...]" one outside it, "a-z" a range; a "]" right after
// the opening bracket is a member). Everything else matches itself. Characters are UTF-8
// sequences; a byte that starts no valid sequence counts as one character.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel::shell {

struct GlobError {
    std::size_t position = 0;  // byte offset of the construct that failed
    std::string message;
};

// GlobError { position: 0, message: "unclosed character class" }
std::string debug_form(const GlobError& error);

class GlobPattern {
public:
    static Result<GlobPattern, GlobError> compile(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind { Literal, AnyOne, AnyRun, Class };
        Kind kind = Kind::Literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<Range> ranges;

        static Token of(Kind kind, char32_t literal = 0) {
            Token token;
            token.kind = kind;
            token.literal = literal;
            return token;
        }
    };

    bool token_matches(const Token& token, char32_t c) const;

    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace vantrel::shell
