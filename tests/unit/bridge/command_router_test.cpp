#include "shell/command_router.h"

#include <gtest/gtest.h>

#include <optional>

#include "shell/access_authority.h"
#include "shell/argument_lookup.h"

namespace vantrel::shell {
namespace {

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid and can serve as a default argument below.
const AccessTable& packaged_table() {
    static const AccessAuthority authority = build_access_authority();
    return authority.table;
}

// A count of 0 means no answer came. A later answer overwrites an earlier one, so only the count
// reveals a repeat.
struct Delivered {
    int count = 0;
    CommandAnswer answer;
};

// Routes one call and collects every answer delivered for it.
Delivered route(const CommandHandlers& handlers, IncomingCall call, const AccessTable& table = packaged_table()) {
    Delivered delivered;
    // The callback writes into a local through a reference, so it must not run once route has
    // returned.
    route_command(table, handlers, std::move(call), [&](CommandAnswer answer) {
        ++delivered.count;
        delivered.answer = std::move(answer);
    });
    return delivered;
}

// Records which handler ran, with how many access entries; the native side takes only "known".
CommandHandlers recording_handlers(std::vector<std::string>& ran) {
    // The native handler comes first, the built-in one second. Both keep a reference to ran, so
    // the caller's vector must outlive them.
    return {
        [&ran](CommandCall call) {
            // The entry count shows whether the call was looked up: an admitted title call in main
            // carries 1, a page command that is not looked up carries 0.
            ran.push_back("native " + call.name + " " + std::to_string(call.access.size()));
            // Declining without touching the responder leaves the answer to the router, which is
            // how "unknown" gets its not found text.
            if (call.name != "known") return false;
            call.responder.resolve(nullptr);
            return true;
        },
        [&ran](CommandCall call) {
            ran.push_back("builtin " + call.name + " " + std::to_string(call.access.size()));
            call.responder.resolve("ran " + call.name);
            return true;
        },
    };
}

// Names that begin with "plugin:" are looked up by name and window label and go to the built-in
// handler; "Plugin:" with a capital does not count as that prefix and goes to the native one. A
// call from the other origin is refused for both kinds before a handler runs.
TEST(CommandRouter, AdmitsAndRefusesAsTheAccessTableSays) {
    struct Case {
        const char* label;
        CallOrigin origin;
        const char* command;
        const char* handler_ran;  // "" when no handler may run
        // An unset value sends the row to the failure check. Json(nullptr) is a set value: a
        // success that carries null.
        std::optional<Json> success;
        const char* failure;
    };
    const CallOrigin local = CallOrigin::LocalPage, other = CallOrigin::Other;
    const Json title_ran = "ran plugin:window|title";
    const Case cases[] = {
        {"main", local, "plugin:window|title", "builtin plugin:window|title 1", title_ran, nullptr},
        {"main", local, "plugin:window|set_title", "", std::nullopt,
         "Command plugin:window|set_title not allowed by ACL"},
        {"main", local, "plugin:log|log", "", std::nullopt, "Command plugin:log|log not allowed by ACL"},
        {"main", local, "plugin:", "", std::nullopt, "Command plugin: not allowed by ACL"},
        {"settings", local, "plugin:window|title", "", std::nullopt, "Command plugin:window|title not allowed by ACL"},
        {"main", other, "plugin:window|title", "", std::nullopt, "Command plugin:window|title not allowed by ACL"},
        {"main", local, "known", "native known 0", Json(nullptr), nullptr},
        // The page's own commands are not looked up, whatever the window.
        {"settings", local, "known", "native known 0", Json(nullptr), nullptr},
        {"main", local, "unknown", "native unknown 0", std::nullopt, "Command unknown not found"},
        {"main", local, "Plugin:window|title", "native Plugin:window|title 0", std::nullopt,
         "Command Plugin:window|title not found"},
        {"main", other, "known", "", std::nullopt, "Command known not allowed by ACL"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ran;
        Delivered delivered = route(recording_handlers(ran), {c.label, c.origin, c.command, std::string("{}")});
        SCOPED_TRACE(std::string(c.label) + " " + c.command);
        // Counted for refused calls too, since the page must get an answer even when no handler
        // runs.
        EXPECT_EQ(delivered.count, 1);
        // Comparing the whole list also catches a second handler running after the first.
        EXPECT_EQ(ran, *c.handler_ran ? std::vector<std::string>{c.handler_ran} : std::vector<std::string>{});
        if (c.success) {
            EXPECT_TRUE(delivered.answer.success);
            EXPECT_EQ(delivered.answer.value, *c.success);
        } else {
            EXPECT_FALSE(delivered.answer.success);
            EXPECT_EQ(answer_error_message(delivered.answer), c.failure);
        }
    }
}

TEST(CommandRouter, NamesAreTakenWhole) {
    using namespace std::string_literals;
    struct Case {
        std::string command;
        std::vector<std::string> handler_ran;
        std::string failure;
    };
    const Case cases[] = {
        {"plugin:window|title\0x"s, {}, "Command plugin:window|title\0x not allowed by ACL"s},
        {"plugin:window|title\xEF\xBF\xBD", {}, "Command plugin:window|title\xEF\xBF\xBD not allowed by ACL"},
        {"known\0junk"s, {"native known\0junk 0"s}, "Command known\0junk not found"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> ran;
        Delivered delivered = route(recording_handlers(ran), {"main", CallOrigin::LocalPage, c.command, "{}"s});
        EXPECT_EQ(delivered.count, 1);
        EXPECT_FALSE(delivered.answer.success);
        EXPECT_EQ(answer_error_message(delivered.answer), c.failure);
        EXPECT_EQ(ran, c.handler_ran);
    }
}

// With app_commands_declared set, a name without the plugin prefix needs an entry whose pattern
// fits the window label. The only entry has the pattern "main", so the same call passes from main
// and is refused from "other".
TEST(CommandRouter, DeclaredAppCommandsAreLookedUp) {
    AccessTable table;
    table.app_commands_declared = true;
    table.allowed["known"].push_back({{GlobPattern::compile("main").value()}});
    std::vector<std::string> ran;
    EXPECT_TRUE(route(recording_handlers(ran), {"main", CallOrigin::LocalPage, "known", std::string("{}")}, table)
                    .answer.success);
    EXPECT_EQ(
        answer_error_message(
            route(recording_handlers(ran), {"other", CallOrigin::LocalPage, "known", std::string("{}")}, table).answer),
        "Command known not allowed by ACL");
}

// The native handler moves the arguments out of the call so that they can be examined after
// routing. A text body arrives parsed as Json, a byte body arrives as it was sent.
TEST(CommandRouter, HandsOverTheArguments) {
    std::optional<CommandArguments> seen;
    CommandHandlers handlers{[&](CommandCall call) {
                                 seen = std::move(call.arguments);
                                 // The first resolve returns true, which also tells the router
                                 // that the call was taken.
                                 return call.responder.resolve(nullptr);
                             },
                             nullptr};
    route(handlers, {"main", CallOrigin::LocalPage, "x", std::string(R"({"b": [1, "two"], "a": null})")});
    ASSERT_TRUE(seen && std::holds_alternative<Json>(*seen));
    // The two texts list a and b in opposite order, so this compares members and not their order.
    EXPECT_EQ(std::get<Json>(*seen), Json::parse(R"({"a": null, "b": [1, "two"]})"));

    route(handlers, {"main", CallOrigin::LocalPage, "x", BytesBody{{0, 255, 7}}});
    ASSERT_TRUE(seen && std::holds_alternative<BytesBody>(*seen));
    // The values 0 and 255 would expose a body cut at a zero byte or passed through a text
    // conversion.
    EXPECT_EQ(std::get<BytesBody>(*seen).bytes, (std::vector<std::uint8_t>{0, 255, 7}));

    // Text that is no JSON reaches no handler; a refused built-in is refused before parsing.
    seen.reset();
    Delivered bad = route(handlers, {"main", CallOrigin::LocalPage, "x", std::string("{\"a\":")});
    // The reset above matters: seen still held the bytes of the previous call, and only an empty
    // value proves that the handler did not run.
    EXPECT_FALSE(seen);
    EXPECT_EQ(bad.count, 1);
    // Only the fixed start is compared; the wording after the colon is left open.
    EXPECT_TRUE(answer_error_message(bad.answer).starts_with("Command x sent arguments that are not JSON: "));
    EXPECT_EQ(
        answer_error_message(route(handlers, {"main", CallOrigin::LocalPage, "plugin:x|y", std::string("{")}).answer),
        "Command plugin:x|y not allowed by ACL");
}

// The handler's first answer stands, whatever it returns afterwards. If it gave none, the router
// supplies one: "not found" when the handler declined or is absent, "gave no answer" when it took
// the call.
TEST(CommandRouter, EveryCallGetsExactlyOneAnswer) {
    // Declared outside the loop so that the kept responder outlives the routing it came from.
    Responder kept;
    struct Case {
        const char* what;
        CommandHandler handler;
        bool success;
        const char* error;
    };
    const Case cases[] = {
        {"answers twice",
         [](CommandCall call) {
             EXPECT_TRUE(call.responder.resolve(1));
             EXPECT_FALSE(call.responder.resolve(2));
             EXPECT_FALSE(call.responder.reject("late"));
             return true;
         },
         true, nullptr},
        {"answers, then declines",
         [](CommandCall call) {
             // Returning false after an answer must not put a not found answer on top of it.
             call.responder.reject("own error");
             return false;
         },
         false, "own error"},
        {"declines and drops the responder", [](CommandCall) { return false; }, false, "Command c not found"},
        {"takes the call without answering", [](CommandCall) { return true; }, false, "Command c gave no answer"},
        {"keeps the responder to answer later",
         [&kept](CommandCall call) {
             // The responder lives on after the handler returns, so its destruction cannot be what
             // brings the answer here; the router has to act on the returned false.
             kept = std::move(call.responder);
             return false;
         },
         false, "Command c not found"},
        {"no handler installed", nullptr, false, "Command c not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Delivered delivered = route({c.handler, nullptr}, {"main", CallOrigin::LocalPage, "c", std::string("{}")});
        EXPECT_EQ(delivered.count, 1);
        EXPECT_EQ(delivered.answer.success, c.success);
        if (c.error) {
            EXPECT_EQ(answer_error_message(delivered.answer), c.error);
        }
    }
    // The router answered for the handler that kept its responder: a later answer goes nowhere.
    EXPECT_FALSE(kept.resolve(nullptr));
}

// An error value that is a string is shown as it stands, any other as compact JSON text.
// answer_json_text differs in that it keeps the quotes around a string.
TEST(CommandAnswer, TextsForThePage) {
    EXPECT_EQ(answer_json_text({true, nullptr}), "null");
    EXPECT_EQ(answer_error_message({false, "plain text"}), "plain text");
    EXPECT_EQ(answer_error_message({false, Json{{"code", 3}}}), R"({"code":3})");
    // A command name is any text; bad UTF-8 in it must not break the answer's JSON text.
    EXPECT_EQ(answer_json_text({false, not_found_text("\xff")}), "\"Command \xEF\xBF\xBD not found\"");
}

TEST(ArgumentLookup, FindsTheNamedMemberOrSaysWhyNot) {
    const CommandArguments object = Json{{"settings", 5}, {"other", true}};
    auto found = look_up_argument({"update_settings", "settings", object});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found.value(), Json(5));

    const std::string missing = "command update_settings missing required key settings";
    // Another letter case, an array, a string equal to the key and null all count as a missing
    // key, with the same text as an empty object.
    for (const CommandArguments& arguments :
         {CommandArguments(Json::object()), CommandArguments(Json{{"Settings", 1}}), CommandArguments(Json::array()),
          CommandArguments(Json("settings")), CommandArguments(Json(nullptr))}) {
        auto lookup = look_up_argument({"update_settings", "settings", arguments});
        ASSERT_FALSE(lookup.ok());
        EXPECT_EQ(lookup.error(), missing);
    }

    // A byte body has no members to search, so it gets a text of its own instead of the missing
    // key one.
    const CommandArguments bytes = BytesBody{{1, 2}};
    auto lookup = look_up_argument({"update_snippets_state", "snippets", bytes});
    ASSERT_FALSE(lookup.ok());
    EXPECT_EQ(lookup.error(),
              "command update_snippets_state expected a value for key snippets but the IPC call used a bytes payload");

    EXPECT_EQ(argument_error_text("update_settings", "settings", "detail"),
              "invalid args `settings` for command `update_settings`: detail");
}

}  // namespace
}  // namespace vantrel::shell
