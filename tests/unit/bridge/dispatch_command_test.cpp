#include "app/dispatch_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "app/decode_args.h"
#include "engine/key_callback.h"
#include "engine/state.h"
#include "platform/console.h"
#include "platform/fake/fake_platform.h"
#include "shell/access_authority.h"
#include "shell/command_router.h"
#include "shell/storage_space.h"

namespace vantrel::app {
namespace {

using engine::Settings;
using engine::TriggerTable;
using shell::Json;

// Calls made through the call helper are checked against this one table, built on first use.
const shell::AccessTable& packaged_table() {
    static const shell::AccessAuthority authority = shell::build_access_authority();
    return authority.table;
}

// Both bases differ from what the rows apply, so a row that should change the engine cannot pass
// by leaving it alone, and a refused row reveals a stray write.
const TriggerTable kBaseSnippets = {{"/base", "base"}};
const Settings kBaseSettings = {"base-date", "base-time"};

// The count tells a single answer from a missing or repeated one; answer holds the last.
struct Answer {
    int count = 0;
    shell::CommandAnswer answer;
};

// Routes a call from the packaged page in "main", as the program does.
Answer call(std::string command, std::variant<std::string, shell::BytesBody> body) {
    Answer result;
    // Only the native handler is installed, since names without the plugin prefix go there. The
    // callback fills result by reference and so depends on the answer arriving before this
    // function returns.
    shell::route_command(packaged_table(), {dispatch_command, nullptr},
                         {"main", shell::CallOrigin::LocalPage, std::move(command), std::move(body)},
                         [&](shell::CommandAnswer answer) {
                             ++result.count;
                             result.answer = std::move(answer);
                         });
    return result;
}

class Dispatch : public ::testing::Test {
protected:
    // The snippets update prints a console line after the reset, so a test of the output has to
    // count from a starting size and not from zero.
    void SetUp() override {
        platform::fake::reset();
        engine::update_snippets_state(kBaseSnippets);
        engine::update_settings(kBaseSettings);
    }
};

constexpr const char* kSnippets = "update_snippets_state";
constexpr const char* kSettings = "update_settings";

// The detail decides which outcome is expected: nullptr means success, a text means a refusal with
// that text after the fixed "invalid args" start. The optionals describe the whole state
// afterwards, not an addition: applying {"/a": "x"} leaves a table with /a alone, without /base.
struct Case {
    const char* command;
    const char* arguments;                       // JSON text of the call's arguments object
    const char* detail;                          // nullptr: answered with null
    std::optional<TriggerTable> snippets_after;  // nullopt: the base table stays
    std::optional<Settings> settings_after;      // nullopt: the base settings stay
};

// Both optionals stay unset, so a refused call must leave the base untouched even when some of its
// members were valid.
Case fails(const char* command, const char* arguments, const char* detail) {
    return {command, arguments, detail, std::nullopt, std::nullopt};
}
// The type of the last argument picks the overload, so the rows spell out TriggerTable or
// Settings; a bare {} would fit both.
Case applies(const char* command, const char* arguments, TriggerTable snippets) {
    return {command, arguments, nullptr, std::move(snippets), std::nullopt};
}
Case applies(const char* command, const char* arguments, Settings settings) {
    return {command, arguments, nullptr, std::nullopt, std::move(settings)};
}

// Each row checks the table and the settings together, which also shows that a command for one
// leaves the other alone.
void run_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        engine::update_snippets_state(kBaseSnippets);
        engine::update_settings(kBaseSettings);
        Answer answer = call(c.command, std::string(c.arguments));
        EXPECT_EQ(answer.count, 1);
        if (c.detail) {
            // The string_view makes this a comparison of text; == on two C strings would compare
            // addresses.
            const std::string key = c.command == std::string_view(kSnippets) ? "snippets" : "settings";
            EXPECT_FALSE(answer.answer.success);
            // A failed lookup is wrapped like a decoding error, so its text names the command
            // twice: once in the fixed start and once in "command update_settings missing required
            // key settings".
            EXPECT_EQ(answer.answer.value,
                      Json("invalid args `" + key + "` for command `" + c.command + "`: " + c.detail));
        } else {
            EXPECT_TRUE(answer.answer.success);
            EXPECT_EQ(shell::answer_json_text(answer.answer), "null");
        }
        EXPECT_EQ(engine::current_snippets(), c.snippets_after.value_or(kBaseSnippets));
        EXPECT_EQ(engine::current_settings(), c.settings_after.value_or(kBaseSettings));
    }
}

TEST_F(Dispatch, Snippets) {
    run_cases({
        applies(kSnippets, R"({"snippets": {}})", TriggerTable{}),
        applies(kSnippets, R"({"snippets": {"/a": "x", "": "empty", " /b ": " y\n", "/é": "ção"}})",
                TriggerTable{{"/a", "x"}, {"", "empty"}, {" /b ", " y\n"}, {"/é", "ção"}}),
        // Members with the same name: the later one is kept.
        applies(kSnippets, R"({"snippets": {"/a": "first", "/a": "second"}})", TriggerTable{{"/a", "second"}}),
        // Other members of the arguments are not looked at.
        applies(kSnippets, R"({"snippets": {"/a": "x"}, "settings": 5})", TriggerTable{{"/a", "x"}}),
        fails(kSnippets, R"({"snippets": {"/a": "x", "/b": 2}})", "invalid type: integer `2`, expected a string"),
        // The smaller member name decides, whatever the order of the text.
        fails(kSnippets, R"({"snippets": {"/z": 1, "/b": true, "/a": "ok", "/c": null}})",
              "invalid type: boolean `true`, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": null}})", "invalid type: null, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": -1.5}})", "invalid type: floating point `-1.5`, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": 2.0}})", "invalid type: floating point `2.0`, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": 18446744073709551615}})",
              "invalid type: integer `18446744073709551615`, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": {"b": "c"}}})", "invalid type: map, expected a string"),
        fails(kSnippets, R"({"snippets": {"/a": ["x"]}})", "invalid type: sequence, expected a string"),
        fails(kSnippets, R"({"snippets": ["/a", "x"]})", "invalid type: sequence, expected a map"),
        fails(kSnippets, R"({"snippets": "/a"})", "invalid type: string \"/a\", expected a map"),
        // A lone surrogate that the page's JSON text escapes reads as U+FFFD.
        applies(kSnippets, R"({"snippets": {"/a\ud800": "x\udc00y", "/b": "\ud83d\ude00"}})",
                TriggerTable{{"/a\xEF\xBF\xBD", "x\xEF\xBF\xBDy"}, {"/b", "\xF0\x9F\x98\x80"}}),
        fails(kSnippets, R"({"Snippets": {}})", "command update_snippets_state missing required key snippets"),
        fails(kSnippets, R"([{"snippets": {}}])", "command update_snippets_state missing required key snippets"),
    });
}

TEST_F(Dispatch, Settings) {
    const std::string prefix = "";
    run_cases({
        applies(kSettings, R"({"settings": {"timeFormat": "12h", "extra": 5, "dateFormat": "nominal", "Other": null}})",
                Settings{"nominal", "12h"}),
        // Unknown styles are stored as they stand.
        applies(kSettings, R"({"settings": {"dateFormat": "NOMINAL", "timeFormat": ""}})", Settings{"NOMINAL", ""}),
        applies(kSettings, R"({"settings": ["nominal", "12h"]})", Settings{"nominal", "12h"}),
        applies(kSettings, R"({"settings": {"dateFormat": "nominal\ud800", "timeFormat": "\udbff"}})",
                Settings{"nominal\xEF\xBF\xBD", "\xEF\xBF\xBD"}),
        fails(kSettings, R"({"settings": []})", "invalid length 0, expected struct Settings with 2 elements"),
        fails(kSettings, R"({"settings": ["nominal"]})", "invalid length 1, expected struct Settings with 2 elements"),
        fails(kSettings, R"({"settings": ["nominal", "12h", "x"]})",
              "invalid length 3, expected fewer elements in array"),
        fails(kSettings, R"({"settings": ["nominal", 12]})", "invalid type: integer `12`, expected a string"),
        // The first element's kind is checked before the length.
        fails(kSettings, R"({"settings": [false]})", "invalid type: boolean `false`, expected a string"),
        fails(kSettings, R"({"settings": {}})", "missing field `dateFormat`"),
        fails(kSettings, R"({"settings": {"dateFormat": "nominal"}})", "missing field `timeFormat`"),
        // Every member is looked at before anything is found missing.
        fails(kSettings, R"({"settings": {"timeFormat": 5}})", "invalid type: integer `5`, expected a string"),
        fails(kSettings, R"({"settings": {"DateFormat": "nominal", "timeFormat": "12h"}})",
              "missing field `dateFormat`"),
        fails(kSettings, R"({"settings": "nominal\"\n"})",
              "invalid type: string \"nominal\\\"\\n\", expected struct Settings"),
        fails(kSettings, R"({"settings": 5})", "invalid type: integer `5`, expected struct Settings"),
        fails(kSettings, R"({"settings": null})", "invalid type: null, expected struct Settings"),
        fails(kSettings, R"({})", "command update_settings missing required key settings"),
        fails(kSettings, R"({"snippets": {}})", "command update_settings missing required key settings"),
    });
}

TEST_F(Dispatch, NamesThatAreNotNativeCommandsAreLeftToTheShell) {
    for (const std::string& name : std::vector<std::string>{
             "Update_settings", "update_settings ", "update_setting", "update_snippets", "UPDATE_SNIPPETS_STATE",
             "update_snippets_state\n", "", std::string("update_settings\0", 16),
             std::string("update_settings\0junk", 20), std::string("update_snippets_state\0x", 23),
             "update_settings\xEF\xBF\xBD"}) {
        SCOPED_TRACE(name);
        bool answered = false;
        auto slot = std::make_shared<shell::AnswerSlot>([&](shell::CommandAnswer) { answered = true; });
        EXPECT_FALSE(dispatch_command({name, Json{{"settings", {"a", "b"}}}, shell::Responder(slot), {}}));
        EXPECT_FALSE(answered);

        Answer answer = call(name, std::string(R"({"settings": ["a", "b"]})"));
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.answer.value, Json("Command " + name + " not found"));
        EXPECT_EQ(engine::current_settings(), kBaseSettings);
    }
}

TEST_F(Dispatch, ArgumentsWithAnythingAfterTheirJsonAreRefused) {
    for (const std::string& arguments : {std::string(R"({"settings":["n1","n2"]})") + '\0' + "garbage",
                                         std::string(R"({"settings":["n1","n2"]} x)")}) {
        Answer answer = call(kSettings, arguments);
        EXPECT_EQ(answer.count, 1);
        EXPECT_FALSE(answer.answer.success);
        EXPECT_TRUE(shell::answer_error_message(answer.answer)
                        .starts_with("Command update_settings sent arguments that are not JSON: "))
            << shell::answer_error_message(answer.answer);
        EXPECT_EQ(engine::current_settings(), kBaseSettings);
    }
}

// The two bytes would be a valid empty object if read as text, so this error shows that a byte
// body is not parsed.
TEST_F(Dispatch, BytesPayloadIsAnArgumentError) {
    Answer answer = call(kSnippets, shell::BytesBody{{'{', '}'}});
    EXPECT_EQ(answer.answer.value,
              Json("invalid args `snippets` for command `update_snippets_state`: command update_snippets_state "
                   "expected a value for key snippets but the IPC call used a bytes payload"));
    EXPECT_EQ(engine::current_snippets(), kBaseSnippets);
}

// The answer callback reads the engine at the moment it is called. A command that answered before
// storing would let it see the base settings, and a page could not rely on its new settings being
// in force once answered.
TEST_F(Dispatch, AnswersOnlyAfterTheEngineHasTheValue) {
    std::optional<Settings> seen_in_answer;
    auto slot =
        std::make_shared<shell::AnswerSlot>([&](shell::CommandAnswer) { seen_in_answer = engine::current_settings(); });
    EXPECT_TRUE(
        dispatch_command({kSettings, Json::parse(R"({"settings": ["nominal", "12h"]})"), shell::Responder(slot), {}}));
    EXPECT_EQ(seen_in_answer, (Settings{"nominal", "12h"}));

    // The engine's console lines, one per applied update, none for a refused one.
    const std::size_t before = platform::fake::stdout_lines().size();
    call(kSnippets, std::string(R"({"snippets": {"/a": "x", "/b": "y"}})"));
    call(kSnippets, std::string(R"({"snippets": {"/a": 1}})"));
    const std::vector<std::string> lines = platform::fake::stdout_lines();
    // Of the two calls only the first is applied, so exactly one line is added. Its total of 2 is
    // the size of the new table, /a and /b; adding to the base table would give 3.
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "Snippets atualizados no lado nativo. Total: 2");
}

// A standard output that nobody reads once stopped the key callback for good at its first
// line. Updates and keys go on; the lines that fit wait, and reach the output in order.
TEST_F(Dispatch, KeysAndUpdatesGoOnWhileTheOutputIsBlocked) {
    namespace fake = platform::fake;
    fake::reset();  // the set-up's lines
    fake::block_console_output(true);
    const std::uint64_t dropped_before = fake::console_lines_dropped();
    // Far more settings lines than the backlog holds, each with its number.
    const int updates = static_cast<int>(platform::console_backlog_bytes / 60) * 2;
    int answered = 0;
    for (int i = 0; i < updates; ++i) {
        const std::string date = "d" + std::to_string(i);
        answered += call(kSettings, R"({"settings": [")" + date + R"(", "t"]})").answer.success;
    }
    EXPECT_EQ(answered, updates);
    EXPECT_EQ(engine::current_settings(), (Settings{"d" + std::to_string(updates - 1), "t"}));

    auto key = [](std::uint16_t code, std::optional<std::string> text) {
        engine::handle_key_event({platform::EventKind::KeyPress, code, std::move(text)});
    };
    key('/', "/");
    key('B', "b");
    key('A', "a");
    key('S', "s");
    key('E', "e");
    key(platform::vk::Space, " ");
    ASSERT_TRUE(fake::wait_idle());
    const auto sent = fake::sent_keys();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const fake::SentKey& k) { return k.key == platform::vk::V; }))
        << "the expansion of /base did not paste";
    EXPECT_GT(fake::console_lines_dropped(), dropped_before);

    // Once what waited has drained, lines are taken again.
    fake::block_console_output(false);
    fake::stdout_lines();
    call(kSettings, R"({"settings": ["after", "t"]})");
    const std::vector<std::string> lines = fake::stdout_lines();
    ASSERT_FALSE(lines.empty());
    const std::string settings_prefix = "Configurações atualizadas no lado nativo: Settings { date_format: \"d";
    int previous = -1;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].starts_with(settings_prefix)) {
            EXPECT_EQ(lines[i], "Gatilho dinâmico detectado: /base") << i;
            continue;
        }
        const int number = std::stoi(lines[i].substr(settings_prefix.size()));
        EXPECT_GT(number, previous) << "out of order at line " << i;
        previous = number;
    }
    EXPECT_TRUE(lines.front().starts_with(settings_prefix + "0\""));
    EXPECT_EQ(lines.back(), "Configurações atualizadas no lado nativo: Settings { date_format: \"after\", time_format: \"t\" }");
    EXPECT_LT(lines.size(), static_cast<std::size_t>(updates));
}

// Decodes 30,000 members, /t0 with "0" up to /t29999 with "29999", without the router or the
// engine. The size shows that none is lost, and the last one added shows that a name still leads
// to its own value.
TEST(TriggerTableFromObject, DecodesObjectsBeyondTheReservedRoom) {
    Json object = Json::object();
    for (int i = 0; i < 30'000; ++i) object["/t" + std::to_string(i)] = std::to_string(i);
    auto table = trigger_table_from_object(object);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table.value().size(), 30'000u);
    EXPECT_EQ(table.value().at("/t29999"), "29999");
}

// Each push of the tree says first whether the page's write of it can last, with the answer.
TEST_F(Dispatch, TheTreesPushTellsWhetherTheStoredWriteLasts) {
    const std::string folder = ::testing::TempDir();
    struct Case {
        shell::StorageFolder storage;
        bool lasting;
    };
    const Case cases[] = {
        {{folder, true}, true},
        {{folder, false}, false},  // a private copy: nothing reaches the user's folder
        {{"", false}, false},
        {{folder + "/missing-folder", true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage.path + (c.storage.lasting ? " lasting" : ""));
        shell::set_storage_in_use(c.storage);
        const Answer answer = call(kSnippets, R"({"snippets": {"/a": "x"}})");
        ASSERT_EQ(answer.count, 1);
        EXPECT_TRUE(answer.answer.success);
        EXPECT_EQ(answer.answer.value, nullptr);
        ASSERT_EQ(answer.answer.events_first.size(), 1u);
        EXPECT_EQ(answer.answer.events_first[0].name, "vantrel-storage");
        EXPECT_EQ(answer.answer.events_first[0].detail, (Json{{"lasting", c.lasting}}));
    }
    shell::set_storage_in_use({folder, true});
    EXPECT_TRUE(call(kSettings, R"({"settings": {"dateFormat": "numeric", "timeFormat": "24h"}})").answer.events_first.empty());
    EXPECT_TRUE(call(kSnippets, R"({"snippets": 5})").answer.events_first.empty()) << "a refused push stored nothing";
}

TEST(StorageSpace, RoomIsWhatTheFileSystemHasFree) {
    EXPECT_TRUE(shell::has_room(::testing::TempDir(), 0));
    EXPECT_FALSE(shell::has_room(::testing::TempDir(), std::uintmax_t{1} << 62));
    EXPECT_FALSE(shell::has_room("/no/such/folder", 0));
    EXPECT_GT(shell::room_for_write(1000), 4000u) << "the value is kept as UTF-16, in the log and the database";
}

}  // namespace
}  // namespace vantrel::app
