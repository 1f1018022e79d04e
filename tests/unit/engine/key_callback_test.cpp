#include <gtest/gtest.h>

#include "engine/key_callback.h"
#include "engine/state.h"
#include "engine_test_support.h"

namespace vantrel::engine {
namespace {

class KeyCallbackTest : public test::EngineTest {};

using namespace test;

// An empty matched list means that no match line may appear at all. typed_after is the text left
// once the last event is handled.
struct KeyCase {
    const char* name;
    TriggerTable table;
    std::vector<InputEvent> events;
    std::vector<std::string> matched;  // triggers, in the order of their match lines
    std::string typed_after;
};

// Lets a row mix typed words with single keys: typing gives a list, and {space} is a list of one.
std::vector<InputEvent> concat(std::initializer_list<std::vector<InputEvent>> parts) {
    std::vector<InputEvent> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These keys carry a text of their own, which must still not end up in the typed text.
const InputEvent space = press(vk::Space, " ");
const InputEvent enter = press(vk::Return, "\r");
const InputEvent backspace = press(vk::Back, "\b");

std::vector<KeyCase> key_cases() {
    const std::string emoji = "\xf0\x9f\x98\x80";  // four bytes
    return {
        {"space completes a trigger", {{"/email", "me@example.com"}}, concat({typing("/email"), {space}}), {"/email"}, ""},
        {"enter completes a trigger", {{"/email", "x"}}, concat({typing("/email"), {enter}}), {"/email"}, ""},
        {"no match empties the text", {{"/email", "x"}}, concat({typing("/emai"), {space}}), {}, ""},
        {"no word boundary", {{"mail", "x"}}, concat({typing("gmail"), {space}}), {"mail"}, ""},
        {"letter case counts", {{"/Email", "x"}}, concat({typing("/email"), {space}}), {}, ""},
        {"a trigger holding a space never matches", {{"a b", "x"}, {"a\rb", "y"}},
         concat({typing("a"), {space}, typing("b"), {space}, typing("a"), {enter}, typing("b"), {enter}}), {}, ""},
        {"the empty trigger matches every space or enter", {{"", "x"}}, concat({typing("abc"), {space}, {enter}}),
         {"", ""}, ""},
        {"the longest matching trigger wins", {{"l", "1"}, {"mail", "2"}, {"gmail", "3"}, {"xgmail", "4"}},
         concat({typing("agmail"), {space}}), {"gmail"}, ""},
        {"space and enter never enter the text", {}, concat({typing("ab"), {space}, typing("cd")}), {}, "cd"},
        {"backspace on empty text", {}, {backspace}, {}, ""},
        {"backspace removes a whole character", {}, concat({typing("aé"), {backspace}}), {}, "a"},
        {"backspace removes a four-byte character", {}, concat({typing("a" + emoji), {backspace}}), {}, "a"},
        {"held backspace removes one character per repeat", {}, concat({typing("abcd"), {backspace, backspace}}), {}, "ab"},
        {"releases, mouse events and keys without text change nothing",
         {{"/email", "x"}},
         concat({typing("/em"),
                 {InputEvent{EventKind::MouseButtonPress, 0, std::nullopt},
                  InputEvent{EventKind::MouseButtonRelease, 0, std::nullopt},
                  InputEvent{EventKind::MouseMove, 0, std::nullopt}, InputEvent{EventKind::MouseWheel, 0, std::nullopt},
                  press(vk::Left), press(0x24 /* Home */), press(0x2E /* Delete */),
                  InputEvent{EventKind::KeyRelease, letter_key, "z"}, InputEvent{EventKind::KeyRelease, vk::Space, " "},
                  InputEvent{EventKind::KeyRelease, vk::Back, std::nullopt}},
                 typing("ail"), {space}}),
         {"/email"},
         ""},
        {"control characters are appended like any text", {{"/email", "x"}},
         concat({{press(0x09, "\t"), press(letter_key, "\x01")}, typing("/email")}), {}, "\t\x01/email"},
        {"a trigger right after control characters", {{"/email", "x"}},
         concat({{press(0x09, "\t"), press(letter_key, "\x01")}, typing("/email"), {space}}), {"/email"}, ""},
        {"a multi-character key text is appended whole", {}, {press_text("ab"), press_text("c")}, {}, "abc"},
        {"100 bytes are kept", {}, typing(repeated("a", 100)), {}, repeated("a", 100)},
        {"101 bytes drop the first 50 characters", {}, typing(repeated("a", 50) + repeated("b", 51)), {},
         repeated("b", 51)},
        {"the cut counts characters, not bytes", {}, typing(repeated("é", 51)), {}, "é"},
        {"over 100 bytes in 50 characters or fewer empties the text", {}, typing(repeated(emoji, 26)), {}, ""},
        {"one long key text is cut until the text is within the limit", {},
         concat({typing(repeated("a", 90)), {press_text(repeated("é", 31) + "x")}}), {},
         repeated("é", 21) + "x"},
    };
}

TEST_F(KeyCallbackTest, Cases) {
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(c.name);
        // The order matters. The table is emptied first so that the clearing Space cannot match a
        // trigger left by the previous row, the row's own table comes only after that, and the
        // reset then drops the console lines these steps produced.
        update_snippets_state({});
        handle_key_event(space);  // empties the typed text
        update_snippets_state(c.table);
        fake::reset();

        handle_all(c.events);
        // Without the wait, a run of this row could still be recording while the next row is set
        // up.
        ASSERT_TRUE(fake::wait_idle());

        std::vector<std::string> expected_lines;
        for (const std::string& trigger : c.matched) expected_lines.push_back("Gatilho dinâmico detectado: " + trigger);
        // The whole list is compared, so a match too many, too few or out of order fails. The
        // empty trigger followed by Space and Enter has to give two lines.
        EXPECT_EQ(fake::stdout_lines(), expected_lines);
        EXPECT_EQ(current_typed_text(), c.typed_after);
    }
}

// Both "/sig" and "sig" fit the typed text, so the clipboard must receive the expansion of the
// longer one, not "other".
TEST_F(KeyCallbackTest, MatchStartsOneRunWithTheTriggerAndItsExpansion) {
    update_snippets_state({{"/sig", "Regards"}, {"sig", "other"}});
    fake::reset();
    type("/sig");
    handle_key_event(space);
    // The run has its own copies: replacing the table right away changes nothing for it.
    update_snippets_state({{"/sig", "changed"}});
    ASSERT_TRUE(fake::wait_idle());

    const auto writes = fake::clipboard_writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().content, fake::text_content("Regards"));
    std::size_t backspaces = 0;
    for (const auto& key : fake::sent_keys()) {
        // Only presses are counted, since the release of the same key would count it twice. The
        // comparison adds 1 or 0.
        backspaces += key.key == vk::Back && key.direction == platform::KeyDirection::Press;
    }
    EXPECT_EQ(backspaces, 5u);  // "/sig" and the Space
    EXPECT_EQ(fake::stdout_lines().front(), "Gatilho dinâmico detectado: /sig");
}

// Even with no triggers, Space empties the typed text: "abc" is gone, with no line printed and no
// key sent.
TEST_F(KeyCallbackTest, SpaceBeforeAnyTableFindsNothing) {
    type("abc");
    handle_key_event(space);
    ASSERT_TRUE(fake::wait_idle());
    EXPECT_TRUE(fake::stdout_lines().empty());
    EXPECT_TRUE(fake::sent_keys().empty());
    EXPECT_EQ(current_typed_text(), "");
}

// The match line is printed before the run is started, so it is already out when the start fails.
// The fake platform turns the end of the program into a ProgramExit exception, which lets the test
// go on and read both outputs.
TEST_F(KeyCallbackTest, RunThatCannotStartEndsTheProgram) {
    update_snippets_state({{"/x", "y"}});
    fake::reset();
    fake::fail_spawns(1);
    // Typing alone starts no run, so the prepared failure is still waiting when Space is pressed.
    type("/x");
    EXPECT_THROW(handle_key_event(space), fake::ProgramExit);
    EXPECT_EQ(fake::stdout_lines(), std::vector<std::string>{"Gatilho dinâmico detectado: /x"});
    EXPECT_EQ(fake::stderr_lines(),
              std::vector<std::string>{
                  "failed to spawn thread: SystemError { code: 11, message: \"Resource temporarily unavailable\" }"});
}

}  // namespace
}  // namespace vantrel::engine
