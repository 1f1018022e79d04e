// The program asked to end by a signal (a session logging out, Ctrl+C in a terminal) right after
// an expansion, before the clipboard's restore: it ends by itself as a window close ends it, the
// clipboard manager keeps what the user had copied and not the expansion, and no key stays down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "clipboard_tools.h"
#include "fake_clipboard_manager.h"
#include "process_scan.h"
#include "program_environment.h"
#include "program_output.h"
#include "text_view_client.h"
#include "typing_cases.h"
#include "typist.h"
#include "x_keyboard.h"
#include "xvfb_server.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string email_expansion = "Atenciosamente,\n\nEquipe Vantrel";
const std::string default_pushes = "Snippets atualizados no lado nativo. Total: 2";

struct EndSignal {
    int number;
    const char* name;
};

// The signal's name in the test's listing.
void PrintTo(const EndSignal& signal, std::ostream* out) { *out << signal.name; }

// Xvfb with a clipboard manager, the GTK text view, and the program with the default tree.
class EndedBySignal : public ::testing::TestWithParam<EndSignal> {
protected:
    void SetUp() override {
        std::string error;
        auto server = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
        ASSERT_TRUE(server.has_value()) << error;
        xvfb_.emplace(std::move(*server));
        xvfb_->export_display();
        manager_ = FakeClipboardManager::start();
        ASSERT_TRUE(manager_);
        home_ = make_temporary_home();
        ASSERT_FALSE(home_.empty());
        app_ = TextViewApp::start(&error);
        ASSERT_TRUE(app_.has_value()) << error;
        typist_ = Typist::connect();
        ASSERT_TRUE(typist_.has_value());
    }
    void TearDown() override {
        if (!home_.empty()) remove_home_when_unused(home_);
    }

    // Declared first, so the server outlives the clients below.
    std::optional<XvfbServer> xvfb_;
    std::unique_ptr<FakeClipboardManager> manager_;
    std::string home_;
    std::optional<TextViewApp> app_;
    std::optional<Typist> typist_;
};

TEST_P(EndedBySignal, RightAfterAnExpansionHandsTheUsersClipboardToTheManager) {
    ChildOptions options;
    options.environment = program_environment(xvfb_->display(), home_);
    options.pipe_stdout = true;
    std::optional<ChildProcess> program = ChildProcess::spawn({VANTREL_PROGRAM}, options);
    ASSERT_TRUE(program.has_value());
    std::string output;
    auto missing = wait_for_lines(*program, {default_pushes}, 30s, &output);
    ASSERT_TRUE(missing.empty()) << "standard output was:\n" << output;

    std::optional<ChildProcess> copied = xclip_owns("copiado antes");
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(xclip_reads(), "copiado antes");

    // No window manager gives the view the keyboard back after the program's window came up.
    ASSERT_TRUE(app_->focus());
    ASSERT_TRUE(wait_for_input_focus(xvfb_->display(), "text view fixture", 10s));
    ASSERT_TRUE(typist_->type("/email"));
    ASSERT_TRUE(typist_->tap(XKB_KEY_space));
    ASSERT_EQ(app_->wait_for_text(email_expansion, 10s), email_expansion);
    // The restore is a second away: the signal finds it pending.
    ASSERT_EQ(xclip_reads(), email_expansion) << "the clipboard was put back before the signal";
    ASSERT_EQ(kill(program->pid(), GetParam().number), 0);

    const std::optional<int> status = program->wait(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(manager_->wait_for_saved_text(5s), std::string("copiado antes"));
    EXPECT_TRUE(no_key_is_down()) << "a key is left down";
    EXPECT_TRUE(wait_until_no_process_has("HOME=" + home_, 30s)) << "a helper process of the program lives on";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(EndSignal{SIGTERM, "SIGTERM"}, EndSignal{SIGINT, "SIGINT"}),
                         [](const ::testing::TestParamInfo<EndSignal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test
