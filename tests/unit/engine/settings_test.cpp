#include <gtest/gtest.h>

#include "engine/settings.h"

namespace vantrel::engine {
namespace {

TEST(SettingsTest, DefaultDebugForm) {
    EXPECT_EQ(debug_form(Settings{}), "Settings { date_format: \"numeric\", time_format: \"24h\" }");
}

TEST(SettingsTest, DebugFormQuotesEachField) {
    EXPECT_EQ(debug_form(Settings{"a\"b", "line\nbreak"}),
              "Settings { date_format: \"a\\\"b\", time_format: \"line\\nbreak\" }");
}

struct QuoteCase {
    const char* text;
    const char* quoted;
};

TEST(SettingsTest, DebugQuote) {
    const QuoteCase cases[] = {
        {"", "\"\""},
        {"Nominal ", "\"Nominal \""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"\t\r\n", "\"\\t\\r\\n\""},
        {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
        {"\xc2\x85", "\"\\u{85}\""},                 // NEXT LINE, a C1 control
        {"a\xc2\xa0" "b", "\"a\\u{a0}b\""},          // no-break space
        {"\xe2\x80\x8b", "\"\\u{200b}\""},           // zero width space (format)
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u{2028}\\u{2029}\""},  // line and paragraph separators
        {"\xee\x80\x80", "\"\\u{e000}\""},           // private use
        {"\xcd\xb8", "\"\\u{378}\""},                // unassigned
        {"e\xcc\x81", "\"e\\u{301}\""},              // combining acute accent
        {"\xe0\xa4\x83", "\"\\u{903}\""},            // spacing combining mark
        {"ção 日本 😀 Ω", "\"ção 日本 😀 Ω\""},      // letters and symbols stand as they are
        {"'", "\"'\""},
        {"\xff" "a\xc3", "\"\\xffa\\xc3\""},         // bytes that are not UTF-8
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},     // an encoded surrogate is not UTF-8 either
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(debug_quote(c.text), c.quoted) << "text: " << c.text;
    }
    EXPECT_EQ(debug_quote(std::string("a\0b", 3)), "\"a\\0b\"");
}

}  // namespace
}  // namespace vantrel::engine
