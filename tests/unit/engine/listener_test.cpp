#include <gtest/gtest.h>

#include <thread>

#include "engine/listener.h"
#include "engine/state.h"
#include "engine_test_support.h"

namespace vantrel::engine {
namespace {

using namespace test;

class ListenerTest : public EngineTest {};

TEST_F(ListenerTest, HookFailureIsReportedOnceAndTheThreadEnds) {
    fake::set_listen_failure(platform::ListenError{"MouseHook", 1428});
    start_listener();
    ASSERT_TRUE(fake::wait_idle());
    EXPECT_EQ(fake::stdout_lines(), std::vector<std::string>{"Error: MouseHook(1428)"});
}

TEST_F(ListenerTest, EventsReachTheKeyCallbackOnTheListenerThread) {
    update_snippets_state({{"/email", "me@example.com"}});
    // Drops the line that the snippets update has just written, so the exact comparison of console
    // lines below sees the match line alone.
    fake::reset();
    start_listener();
    for (const InputEvent& event : typing("/email")) fake::deliver(event);
    fake::deliver(press(vk::Space, " "));
    ASSERT_TRUE(fake::wait_idle());
    EXPECT_EQ(fake::stdout_lines(), std::vector<std::string>{"Gatilho dinâmico detectado: /email"});
    EXPECT_EQ(fake::clipboard_writes().front().content, fake::text_content("me@example.com"));

    // A listen that ends without failure ends the thread quietly.
    fake::end_listen();
    ASSERT_TRUE(fake::wait_idle());
    EXPECT_EQ(fake::stdout_lines().size(), 1u);
}

TEST_F(ListenerTest, ListenerThatCannotStartIsFatalForTheCaller) {
    // One spawn fails and none is let through first, so it is the listener's own thread that
    // cannot start. The error then reaches the calling thread as ProgramExit.
    fake::fail_spawns(1, 0, platform::SystemError{12, "Cannot allocate memory"});
    try {
        start_listener();
        FAIL() << "start_listener returned";
    } catch (const fake::ProgramExit& exit) {
        EXPECT_EQ(exit.message, "failed to spawn thread: SystemError { code: 12, message: \"Cannot allocate memory\" }");
    }
}

// Key events on the listener thread, table and settings updates on another, readers on a third,
// and the runs that the matches start: all at once. Meant for ThreadSanitizer as much as for the
// counts checked at the end.
TEST_F(ListenerTest, KeysUpdatesAndRunsAtOnce) {
    constexpr int words = 60;
    update_snippets_state({{"/a", "A"}, {"/b", "B{{cursor}}b"}});
    fake::reset();
    start_listener();

    std::thread updater([] {
        for (int round = 0; round < 100; ++round) {
            const std::string suffix = std::to_string(round);
            update_snippets_state({{"/a", "A" + suffix}, {"/b", "B{{cursor}}b" + suffix}, {"/c" + suffix, "C"}});
            update_settings(Settings{round % 2 ? "nominal" : "numeric", round % 3 ? "12h" : "24h"});
        }
    });
    std::thread reader([] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(current_snippets().count("/a") == 1);
            (void)current_settings();
            (void)current_typed_text();
        }
    });
    for (int word = 0; word < words; ++word) {
        for (const InputEvent& event : typing(word % 2 ? "x/a" : "/b")) fake::deliver(event);
        fake::deliver(press(word % 3 ? vk::Space : vk::Return, std::nullopt));
        fake::deliver(press_text("q"));  // typed before the run's Backspaces arrive
    }
    updater.join();
    reader.join();
    fake::end_listen();
    ASSERT_TRUE(fake::wait_idle());

    std::size_t match_lines = 0;
    for (const std::string& line : fake::stdout_lines()) match_lines += line.rfind("Gatilho", 0) == 0;
    EXPECT_EQ(match_lines, static_cast<std::size_t>(words));
    std::size_t pastes = 0;
    for (const auto& key : fake::sent_keys()) {
        pastes += key.key == vk::V && key.direction == platform::KeyDirection::Press;
    }
    EXPECT_EQ(pastes, static_cast<std::size_t>(words));
    // One write per paste, and one restore after each run whose restore the next run did not
    // take over.
    EXPECT_GE(fake::clipboard_writes().size(), words + 1u);
    EXPECT_LE(fake::clipboard_writes().size(), 2u * words);
    EXPECT_EQ(fake::clipboard_content(), fake::text_content(""));
    EXPECT_FALSE(fake::clipboard_is_open());
}

}  // namespace
}  // namespace vantrel::engine
