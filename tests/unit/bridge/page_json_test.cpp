#include "shell/page_json.h"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(PageJson, LoneSurrogateEscapesReadAsTheReplacementCharacter) {
    struct Case {
        const char* json;
        std::string text;  // the string the JSON text holds
    };
    const Case cases[] = {
        {R"("a\ud800b")", "a" + kReplacement + "b"},
        {R"("\udc00")", kReplacement},
        {R"("\uDBFF")", kReplacement},
        {R"("x\ud800")", "x" + kReplacement},
        {R"("\ud800\ud800")", kReplacement + kReplacement},
        {R"("\udc00\ud800")", kReplacement + kReplacement},
        {R"("\ud800\u0041")", kReplacement + "A"},
        {R"("\ud800\n")", kReplacement + "\n"},
        // Whole pairs, in either letter case, stay what they are.
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00\ud800")", "\xF0\x9F\x98\x80" + kReplacement},
        // An escaped backslash before "ud800" is text, not an escape; so is an escaped quote.
        {R"("\\ud800")", "\\ud800"},
        {R"("\"\ud800")", "\"" + kReplacement},
        {R"("\u0000")", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto parsed = parse_page_json(c.json);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed.value(), Json(c.text));
    }

    // Member names too, and only text inside strings is touched.
    auto object = parse_page_json(R"({"\ud800": ["\udfff", 1], "b": "\ud800"})");
    ASSERT_TRUE(object.ok()) << object.error();
    EXPECT_EQ(object.value(), (Json{{kReplacement, {kReplacement, 1}}, {"b", kReplacement}}));
    EXPECT_FALSE(replace_lone_surrogate_escapes(R"({"a": "\ud83d\ude00", "\\ud800": 1})"));
}

TEST(PageJson, OnlyOneWholeValueIsJson) {
    for (const std::string& text : {std::string(R"({"settings":["n1","n2"]})") + '\0' + "garbage",
                                    std::string(R"({"a": 1} x)"), std::string(R"({"a": 1}{})"),
                                    std::string(R"("\ud80")"), std::string(R"("\ud800)"), std::string(""),
                                    std::string("\"a\0b\"", 5)}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_page_json(text).ok());
    }
    auto spaced = parse_page_json(" {\"a\": 1}\r\n\t ");
    ASSERT_TRUE(spaced.ok());
    EXPECT_EQ(spaced.value(), (Json{{"a", 1}}));
}

}  // namespace
}  // namespace vantrel::shell
