// A program killed outright (no exit handler runs) in the middle of an expansion must not leave
// one of its keys down: the server keeps an XTEST key held after its client is gone, and a held
// Backspace or Ctrl then wrecks everything the user types.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "child_process.h"
#include "platform/x11/detail/xcb_handles.h"
#include "private_display.h"
#include "typing_cases.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// About one run of the helper: 27 Backspaces 20 ms apart, 100 ms before the paste, 210 ms after.
constexpr auto run_length = 850ms;
constexpr int kills = 12;

// A key left down stays down; one whose release was already on its way comes up soon.
bool keys_come_up() {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!no_key_is_down()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(KillDuringRuns, NoKeyIsLeftDownWhereverARunIsKilled) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    // Held open so that the server does not reset between two helpers.
    platform::x11::ConnectResult connected = platform::x11::connect_display();
    ASSERT_TRUE(connected.display);

    for (int kill_index = 0; kill_index < kills; ++kill_index) {
        // Spread over a whole run: through the Backspaces, around the chord and the pause after it.
        const auto delay = run_length * kill_index / kills;
        SCOPED_TRACE(testing::Message() << "killed " << delay.count() << " ms into the second run");
        ChildOptions options;
        options.pipe_stdout = true;
        std::optional<ChildProcess> helper = ChildProcess::spawn({VANTREL_ENDLESS_RUNS_HELPER}, options);
        ASSERT_TRUE(helper);
        // The second run: the first one's keys went through, and its restore is pending.
        ASSERT_EQ(helper->read_line(10s), "run");
        ASSERT_EQ(helper->read_line(10s), "run") << "the first run did not end";
        std::this_thread::sleep_for(delay);
        ASSERT_EQ(kill(helper->pid(), SIGKILL), 0);
        const std::optional<int> status = helper->wait(10s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFSIGNALED(*status)) << "the helper ended before it was killed";
        EXPECT_TRUE(keys_come_up()) << "a key of the run is still down";
    }
}

}  // namespace
}  // namespace vantrel::test
