/*
 * Checks how an expansion is turned into the text to insert and the number of characters that
 * follow its cursor marker. Each row sets the fake platform's clock, calls prepare_expansion with
 * the row's settings and compares both results. The clock is shared state, so it has to be set
 * before the call. The last test queues two different readings to show which part of a full date
 * uses which.
 */
#include <gtest/gtest.h>

#include "engine/expansion_text.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::engine {
namespace {

namespace fake = platform::fake;
using platform::LocalTime;

LocalTime at(int year, int month, int day, int hour, int minute) {
    return LocalTime{year, month, day, hour, minute, 0, -10800};
}

// An hour after noon keeps the styles apart: 21:39 in 24h, 09:39 P.M. in 12h.
const LocalTime evening = at(2026, 9, 2, 21, 39);
const Settings numeric_24h{"numeric", "24h"};
const Settings nominal_12h{"nominal", "12h"};

struct TextCase {
    const char* expansion;
    Settings settings;
    LocalTime now;
    const char* text;
    // Counts characters from the marker to the end of the filled text, 0 without a marker. "ção"
    // counts 3 although it has more bytes, and "\r\n" counts as one, so "\r\nb" gives 2.
    std::size_t caret_moves;
};

// A placeholder in another case, with inner spaces or with a brace missing stays as plain text. In
// 12h style hour 0 becomes 12 A.M. and hour 12 stays 12 P.M. The nominal date is joined to the
// time with ", às ", the numeric one with a space. Both of two cursor markers are removed, but the
// first sets the count: a, marker, b, marker, c gives 2.
TEST(ExpansionTextTest, Cases) {
    const TextCase cases[] = {
        {"Plain text, {{no}} placeholder", numeric_24h, evening, "Plain text, {{no}} placeholder", 0},
        {"{{date_only}}", numeric_24h, evening, "02/09/2026", 0},
        {"{{date_only}}", nominal_12h, evening, "02 de Setembro de 2026", 0},
        {"{{date_only}}", nominal_12h, at(2026, 1, 9, 8, 0), "09 de Janeiro de 2026", 0},
        {"{{date_only}}", nominal_12h, at(2027, 3, 31, 8, 0), "31 de Março de 2027", 0},
        {"{{date_only}}", nominal_12h, at(2026, 12, 1, 8, 0), "01 de Dezembro de 2026", 0},
        {"{{time_only}}", numeric_24h, at(2026, 9, 2, 0, 30), "00:30", 0},
        {"{{time_only}}", nominal_12h, at(2026, 9, 2, 0, 30), "12:30 A.M.", 0},
        {"{{time_only}}", nominal_12h, at(2026, 9, 2, 12, 5), "12:05 P.M.", 0},
        {"{{time_only}}", nominal_12h, at(2026, 9, 2, 9, 39), "09:39 A.M.", 0},
        {"{{time_only}}", numeric_24h, at(2026, 9, 2, 12, 5), "12:05", 0},
        {"{{date}}", nominal_12h, evening, "02 de Setembro de 2026, às 09:39 P.M.", 0},
        {"{{date}}", numeric_24h, evening, "02/09/2026 21:39", 0},
        {"{{date}}", Settings{"nominal", "24h"}, evening, "02 de Setembro de 2026, às 21:39", 0},
        {"{{date}}", Settings{"numeric", "12h"}, evening, "02/09/2026 09:39 P.M.", 0},
        // Only the exact texts select a style.
        {"{{date}}", Settings{"Nominal", "12H"}, evening, "02/09/2026 21:39", 0},
        {"{{date}}", Settings{"NOMINAL", "12"}, evening, "02/09/2026 21:39", 0},
        {"{{date}}", Settings{"", ""}, evening, "02/09/2026 21:39", 0},
        {"{{date_only}}|{{time_only}}|{{date_only}}", numeric_24h, evening, "02/09/2026|21:39|02/09/2026", 0},
        {"{{DATE}} {{date }} {{ date}}", numeric_24h, evening, "{{DATE}} {{date }} {{ date}}", 0},
        {"{{date_only}", numeric_24h, evening, "{{date_only}", 0},
        {"abc{{cursor}}", numeric_24h, evening, "abc", 0},
        {"{{cursor}}ção", numeric_24h, evening, "ção", 3},
        {"a{{cursor}}\r\nb", numeric_24h, evening, "a\r\nb", 2},
        {"a{{cursor}}b{{cursor}}c", numeric_24h, evening, "abc", 2},
        {"Hi {{cursor}}, {{time_only}}", numeric_24h, evening, "Hi , 21:39", 7},  // counted after filling
        {"{{cursor}}", numeric_24h, evening, "", 0},
        {"", numeric_24h, evening, "", 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.expansion);
        fake::set_local_time(c.now);
        const PreparedExpansion prepared = prepare_expansion(c.expansion, c.settings);
        EXPECT_EQ(prepared.text, c.text);
        EXPECT_EQ(prepared.caret_moves, c.caret_moves);
    }
}

TEST(ExpansionTextTest, DateComesFromTheFirstReadingAndTimeFromTheSecond) {
    // Midnight falls between the two readings, so the expected text pairs the old day with the new
    // day's 00:00.
    fake::set_local_times({at(2026, 9, 2, 23, 59), at(2026, 9, 3, 0, 0)});
    EXPECT_EQ(prepare_expansion("{{date}}", numeric_24h).text, "02/09/2026 00:00");
}

}  // namespace
}  // namespace vantrel::engine
