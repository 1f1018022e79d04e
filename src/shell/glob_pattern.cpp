/*
 * Compiles window-label patterns into tokens and matches labels against them, one code point at a
 * time. Pattern and label are both decoded by next_char, so malformed bytes split the same way on
 * each side. There is no escape character: a literal star is written as the class [*]. The one
 * compile error is a class that is never closed.
 */
#include "shell/glob_pattern.h"

#include <algorithm>

namespace vantrel::shell {
namespace {

// Decodes the character at `pos` and advances past it. Bytes that start no valid sequence are
// taken one at a time (as U+DC00 + byte, values no valid sequence decodes to), so any label
// can be matched without failing.
char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this sequence length, used to refuse overlong forms: C0 AF
    // would give 0x2F, below 0x80, so it becomes two single bytes.
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, min = 0x10000;
    }
    // The size test comes first so that the loop never reads past the end of a cut-off sequence.
    bool valid = length != 0 && pos + length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) valid = false;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (valid && value >= min && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        pos += length;
        return value;
    }
    // Only the lead byte is consumed, so a valid character behind it survives: C3 41 gives U+DCC3,
    // then A.
    ++pos;
    return 0xDC00 + lead;
}

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_char(text, pos));
    return chars;
}

}  // namespace

std::string debug_form(const GlobError& error) {
    return "GlobError { position: " + std::to_string(error.position) + ", message: \"" + error.message + "\" }";
}

Result<GlobPattern, GlobError> GlobPattern::compile(std::string_view text) {
    GlobPattern pattern;
    pattern.text_ = std::string(text);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_char(text, pos);
        if (c == '*') {
            // A run of stars means the same as one.
            if (pattern.tokens_.empty() || pattern.tokens_.back().kind != Token::Kind::AnyRun)
                pattern.tokens_.push_back(Token::of(Token::Kind::AnyRun));
        } else if (c == '?') {
            pattern.tokens_.push_back(Token::of(Token::Kind::AnyOne));
        } else if (c == '[') {
            Token token = Token::of(Token::Kind::Class);
            if (pos < text.size() && text[pos] == '!') {
                token.negated = true;
                ++pos;
            }
            bool closed = false;
            // A ] in first place, also after !, is an ordinary member: []] matches a bracket,
            // while [] is unclosed.
            bool first = true;
            while (pos < text.size()) {
                if (text[pos] == ']' && !first) {
                    ++pos;
                    closed = true;
                    break;
                }
                first = false;
                const char32_t low = next_char(text, pos);
                char32_t high = low;
                // A hyphen makes a range only if something other than ] follows it: [a-c] spans a
                // to c, [a-] holds a and the hyphen.
                if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
                    ++pos;
                    high = next_char(text, pos);
                }
                token.ranges.push_back({low, high});
            }
            if (!closed) return Err{GlobError{start, "unclosed character class"}};
            pattern.tokens_.push_back(std::move(token));
        } else {
            pattern.tokens_.push_back(Token::of(Token::Kind::Literal, c));
        }
    }
    return pattern;
}

bool GlobPattern::token_matches(const Token& token, char32_t c) const {
    switch (token.kind) {
    case Token::Kind::Literal:
        return token.literal == c;
    case Token::Kind::AnyOne:
        return true;
    case Token::Kind::Class: {
        const bool in = std::any_of(token.ranges.begin(), token.ranges.end(),
                                    [c](const Range& r) { return r.first <= c && c <= r.last; });
        return in != token.negated;
    }
    // matches consumes stars itself before it calls this.
    case Token::Kind::AnyRun:
        break;
    }
    return false;
}

bool GlobPattern::matches(std::string_view text) const {
    const std::vector<char32_t> chars = decode(text);
    // Greedy match with one back-track point: the last star seen. Linear in practice, never
    // exponential, since a later star makes earlier ones irrelevant.
    std::size_t t = 0, c = 0;
    // star_token equal to tokens_.size() means no star has been seen yet.
    std::size_t star_token = tokens_.size(), star_char = 0;
    while (c < chars.size()) {
        if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
            star_token = t++;
            star_char = c;
        } else if (t < tokens_.size() && token_matches(tokens_[t], chars[c])) {
            ++t, ++c;
        } else if (star_token != tokens_.size()) {
            t = star_token + 1;
            // The star takes one more character and the tokens after it are retried. For a*bc on
            // abxbc, b fits at index 1 but c fails on x; retries start at 2, then 3, where bc
            // fits.
            c = ++star_char;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
    // A token still left here needs a character the label lacks, so main-? does not match main-.
    return t == tokens_.size();
}

}  // namespace vantrel::shell
