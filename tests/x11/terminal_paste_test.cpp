// Expansions typed into terminals, which do not paste on Ctrl+V: a line reader in the terminal
// gets the user's text with the expansion in place of the trigger, and the clipboard and PRIMARY
// hold the user's content again afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "engine/listener.h"
#include "engine/state.h"
#include "platform/x11/detail/listen_status.h"
#include "private_display.h"
#include "typist.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Terminal {
    const char* name;
    std::vector<std::string> command;  // followed by the command it runs
};

void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.name; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::exists(path, error)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// xclip serving `text` as `selection` until another owner takes it.
std::optional<ChildProcess> own_selection(const std::string& selection, const std::string& text) {
    ChildOptions options;
    options.pipe_stdin = true;
    options.quiet_stderr = true;
    std::optional<ChildProcess> xclip = ChildProcess::spawn({"xclip", "-quiet", "-selection", selection, "-i"}, options);
    if (!xclip || !xclip->write_stdin(text)) return std::nullopt;
    xclip->close_stdin();
    return xclip;
}

std::optional<std::string> read_selection(const std::string& selection) {
    ChildOptions options;
    options.quiet_stderr = true;
    return run_command({"xclip", "-o", "-selection", selection}, options);
}

std::optional<std::string> wait_for_selection(const std::string& selection, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::optional<std::string> last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = read_selection(selection);
        if (last == expected) break;
        std::this_thread::sleep_for(50ms);
    }
    return last;
}

bool installed(const std::string& program) {
    return run_command({"sh", "-c", "command -v " + program}).has_value();
}

class TerminalPaste : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalPaste, ExpansionArrivesAndTheSelectionsComeBack) {
    const Terminal& terminal = GetParam();
    if (!installed(terminal.command[0])) GTEST_SKIP() << terminal.command[0] << " is not installed";
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    const fs::path folder = fs::temp_directory_path() / ("vantrel-terminal-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path ready = folder / "ready";
    const fs::path line = folder / "line";

    std::optional<ChildProcess> clipboard_owner = own_selection("clipboard", "copied by the user");
    std::optional<ChildProcess> primary_owner = own_selection("primary", "selected by the user");
    ASSERT_TRUE(clipboard_owner && primary_owner);
    ASSERT_EQ(wait_for_selection("primary", "selected by the user"), "selected by the user");
    ASSERT_EQ(wait_for_selection("clipboard", "copied by the user"), "copied by the user");

    std::vector<std::string> argv = terminal.command;
    argv.insert(argv.end(), {"sh", "-c", "touch \"$0\"; IFS= read -r line; printf '%s' \"$line\" > \"$1\"",
                             ready.string(), line.string()});
    ChildOptions quiet;
    quiet.quiet_stderr = true;
    std::optional<ChildProcess> running = ChildProcess::spawn(argv, quiet);
    ASSERT_TRUE(running);
    ASSERT_TRUE(wait_for_file(ready, 10s));
    // No window manager: give the terminal the focus by hand.
    const std::optional<std::string> window =
        run_command({"xdotool", "search", "--sync", "--pid", std::to_string(running->pid())}, {}, 10s);
    ASSERT_TRUE(window && !window->empty());
    const std::string first_window = window->substr(0, window->find('\n'));
    ASSERT_TRUE(run_command({"xdotool", "windowfocus", "--sync", first_window}));

    std::optional<Typist> typist = Typist::connect();
    ASSERT_TRUE(typist);
    engine::update_snippets_state({{"/email", "ana@example.com"}});
    engine::start_listener();
    ASSERT_TRUE(platform::x11::wait_for_recording_listens(1, 10s));

    // Typed on at a brisk pace while the run is under way: the keys wait for it.
    ASSERT_TRUE(typist->type("ab /email "));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(typist->type("cd"));
    ASSERT_TRUE(typist->tap(XKB_KEY_Return));
    ASSERT_TRUE(wait_for_file(line, 10s));
    std::this_thread::sleep_for(100ms);
    // The Space that ends the trigger goes with it.
    EXPECT_EQ(read_file(line), "ab ana@example.comcd");

    EXPECT_EQ(wait_for_selection("clipboard", "copied by the user"), "copied by the user");
    EXPECT_EQ(wait_for_selection("primary", "selected by the user"), "selected by the user");
    running->stop();
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPaste,
    ::testing::Values(Terminal{"XtermShiftInsert", {"xterm", "-geometry", "60x8", "-e"}},
                      Terminal{"StControlShiftV", {"stterm", "-g", "60x8", "-e"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test
