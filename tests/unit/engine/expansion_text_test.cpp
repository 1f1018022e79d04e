#include <gtest/gtest.h>

#include "engine/console_lines.h"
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

struct CaretCase {
    std::string expansion;
    std::size_t moves;
    CaretKey key;
    CaretStays stays;
};

// One press per grapheme cluster after the marker, on the arrow that walks back through the
// text's direction.
TEST(ExpansionTextTest, CaretWalks) {
    const CaretCase cases[] = {
        {"A{{cursor}}😀👍🏽B", 3, CaretKey::Left, CaretStays::No},
        {"A{{cursor}}👨‍👩‍👧B", 2, CaretKey::Left, CaretStays::No},
        {"A{{cursor}}🇧🇷B", 2, CaretKey::Left, CaretStays::No},
        {"x{{cursor}}e\u0301e\u0301y", 3, CaretKey::Left, CaretStays::No},
        {"a{{cursor}}b\rc", 3, CaretKey::Left, CaretStays::No},
        {"a{{cursor}}b\r\nc", 3, CaretKey::Left, CaretStays::No},
        // A combining mark right after the marker joins the letter before it: the caret lands
        // after the whole cluster.
        {"e{{cursor}}\u0301x", 1, CaretKey::Left, CaretStays::No},
        {"שלום {{cursor}}עולם", 4, CaretKey::Right, CaretStays::No},
        {"שלום {{cursor}}עולם.\n", 6, CaretKey::Right, CaretStays::No},
        // A paragraph without letters of its own keeps the direction of the one before.
        {"שלום {{cursor}}עולם\n...", 8, CaretKey::Right, CaretStays::No},
        {"abc שלום {{cursor}}x", 1, CaretKey::Left, CaretStays::No},
        {"שלום x{{cursor}}y", 0, CaretKey::Left, CaretStays::MixedDirections},
        {"abc {{cursor}}שלום", 0, CaretKey::Left, CaretStays::MixedDirections},
        {"שלום {{cursor}}123", 0, CaretKey::Left, CaretStays::MixedDirections},
        {"ab{{cursor}}c\nשלום", 0, CaretKey::Left, CaretStays::MixedDirections},
        {"{{cursor}}" + std::string(caret_move_limit, 'x'), caret_move_limit, CaretKey::Left, CaretStays::No},
        {"{{cursor}}" + std::string(caret_move_limit + 1, 'x'), 0, CaretKey::Left, CaretStays::TooFar},
        {"{{cursor}}" + std::string(100 * 1024, 'x'), 0, CaretKey::Left, CaretStays::TooFar},
        {"{{cursor}}ab\xff\xfe", 4, CaretKey::Left, CaretStays::No},
    };
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(c.expansion.substr(0, 40));
        const PreparedExpansion prepared = prepare_expansion(c.expansion, numeric_24h);
        EXPECT_EQ(prepared.caret_moves, c.moves);
        EXPECT_EQ(prepared.caret_key, c.key);
        EXPECT_EQ(prepared.caret_stays, c.stays);
        EXPECT_EQ(caret_line(prepared).has_value(), c.stays != CaretStays::No);
    }
}

TEST(ExpansionTextTest, CaretLines) {
    PreparedExpansion prepared;
    EXPECT_EQ(caret_line(prepared), std::nullopt);
    prepared.caret_stays = CaretStays::TooFar;
    EXPECT_EQ(caret_line(prepared),
              "Cursor deixado no fim do texto colado: o marcador fica a mais de 300 posições do fim");
    prepared.caret_stays = CaretStays::MixedDirections;
    EXPECT_EQ(caret_line(prepared),
              "Cursor deixado no fim do texto colado: o texto depois do marcador mistura as duas direções de escrita");
}

TEST(ConsoleLinesTest, SavedClipboardLines) {
    using platform::ClipboardError;
    using platform::ClipboardSnapshot;
    using Snapshot = Result<ClipboardSnapshot, ClipboardError>;
    EXPECT_EQ(saved_clipboard_line(Snapshot(ClipboardSnapshot{})), std::nullopt);
    EXPECT_EQ(saved_clipboard_line(Snapshot(Err{ClipboardError::NoText})), std::nullopt);
    ClipboardSnapshot partial;
    partial.incomplete = true;
    EXPECT_EQ(saved_clipboard_line(Snapshot(partial)),
              "Área de transferência salva só em parte: o conteúdo anterior não volta inteiro");
    EXPECT_EQ(saved_clipboard_line(Snapshot(Err{ClipboardError::Occupied})),
              "Área de transferência não pôde ser salva (Occupied): o conteúdo anterior não volta");
}

}  // namespace
}  // namespace vantrel::engine
