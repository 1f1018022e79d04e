// What we own on the clipboard survives the program's exit where a clipboard manager runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "child_process.h"
#include "clipboard_tools.h"
#include "fake_clipboard_manager.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

TEST(ClipboardExit, HandsTheContentToARunningClipboardManager) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    // Started before the helper, so that a manager is already there when the helper exits.
    std::unique_ptr<FakeClipboardManager> manager = FakeClipboardManager::start();
    ASSERT_TRUE(manager);

    // "set" is printed only after the text was placed, so this also rules out a helper that failed
    // early.
    std::optional<std::string> output = run_command({VANTREL_CLIPBOARD_EXIT_HELPER, "fica depois do fim"});
    ASSERT_EQ(output, "set\n");
    EXPECT_EQ(manager->wait_for_saved_text(std::chrono::seconds(5)), "fica depois do fim");
}

TEST(ClipboardExit, AnExpansionEndedBeforeItsRestoreHandsOverTheUsersEarlierText) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    std::unique_ptr<FakeClipboardManager> manager = FakeClipboardManager::start();
    ASSERT_TRUE(manager);
    // xclip_owns() returns once the clipboard has changed owner, so the helper starts with the
    // user's text in place.
    std::optional<ChildProcess> earlier = xclip_owns("copiado antes");
    ASSERT_TRUE(earlier);

    // The saved text must be the earlier one, not the text that the helper pasted.
    ASSERT_EQ(run_command({VANTREL_RESTORE_EXIT_HELPER}), "pasted\n");
    EXPECT_EQ(manager->wait_for_saved_text(std::chrono::seconds(5)), "copiado antes");
}

TEST(ClipboardExit, ExitsWithoutWaitingWhenNoManagerRuns) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    // The exit must not wait out the manager's time: run_command gives up after 2 s.
    EXPECT_EQ(run_command({VANTREL_CLIPBOARD_EXIT_HELPER, "some"}, {}, std::chrono::seconds(2)), "set\n");
    // The X server clears a selection's owner when the owning client disconnects, so no owner is
    // left without a manager.
    EXPECT_EQ(clipboard_owner(), XCB_NONE) << "the content went with the program";
}

}  // namespace
}  // namespace vantrel::test
