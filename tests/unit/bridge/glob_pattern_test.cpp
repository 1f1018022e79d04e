/*
 * Checks glob patterns by compiling each one and matching it against a text, and checks that a
 * character class left open is refused with the position of its bracket.
 */
#include "shell/glob_pattern.h"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

// The star may take nothing, and matching has to look past the first fit: for "*a*b" and "xaxxab"
// the second star takes "xxa" before the final b. A ] directly after the opening bracket and a -
// at the end of a class stand for themselves.
TEST(GlobPattern, MatchesWholeLabels) {
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "any/label", true},
        {"main-*", "main-", true},
        {"main-*", "main-settings", true},
        {"*-view", "a-b-view", true},
        {"*a*b", "xaxxab", true},
        {"*a*b", "xaxxa", false},
        {"**", "x", true},
        {"?", "a", true},
        {"?", "", false},
        {"?", "é", true},  // one character, two bytes
        {"??", "é", false},
        {"w[0-9]", "w7", true},
        {"w[0-9]", "wx", false},
        {"w[!0-9]", "wx", true},
        {"w[!0-9]", "w7", false},
        {"[]]", "]", true},
        {"[*?]", "*", true},
        {"[*?]", "a", false},
        {"[a-]", "-", true},
        {"\xff", "\xff", true},  // bytes that start no character still match themselves
    };
    for (const GlobCase& c : cases) {
        auto pattern = GlobPattern::compile(c.pattern);
        ASSERT_TRUE(pattern.ok()) << c.pattern;
        EXPECT_EQ(pattern.value().matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
}

// In "[]" the ] counts as a member, so the class is still open at the end. The reported position
// is 4 for "main[" and 0 for the others.
TEST(GlobPattern, UnclosedClassDoesNotCompile) {
    for (const char* text : {"[", "main[", "[!", "[]", "[a-"}) {
        auto pattern = GlobPattern::compile(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_EQ(debug_form(pattern.error()),
                  "GlobError { position: " + std::to_string(std::string_view(text).find('[')) +
                      ", message: \"unclosed character class\" }");
    }
}

}  // namespace
}  // namespace vantrel::shell
