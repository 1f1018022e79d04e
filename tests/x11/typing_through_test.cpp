// The user typing on through an expansion, as the server's own keyboard, into a GTK text view:
// every key arrives, in order, after the run, and the trigger is erased exactly.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/listener.h"
#include "engine/state.h"
#include "platform/x11/detail/listen_status.h"
#include "clipboard_tools.h"
#include "private_display.h"
#include "scripted_owner.h"
#include "text_view_client.h"
#include "typing_cases.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// A private display with the toolkit's text view, the user's keyboard, and the engine listening.
class TypingThrough : public ::testing::TestWithParam<Toolkit> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_private_display(server));
        std::string error;
        app = TextViewApp::start(&error, GetParam());
        ASSERT_TRUE(app) << error;
        typist = Typist::connect();
        ASSERT_TRUE(typist);
        engine::update_snippets_state(typing_triggers());
        engine::start_listener();
        ASSERT_TRUE(platform::x11::wait_for_recording_listens(1, 10s));
    }

    std::optional<XvfbServer> server;
    std::optional<TextViewApp> app;
    std::optional<Typist> typist;
};

TEST_P(TypingThrough, EveryKeyArrivesAfterTheRunInOrder) {
    for (const TypingCase& typing_case : typing_cases()) {
        SCOPED_TRACE(typing_case.name);
        ASSERT_TRUE(app->clear());
        ASSERT_TRUE(type_script(*typist, typing_case));
        EXPECT_EQ(app->wait_for_text(typing_case.expected, 15s), typing_case.expected);
        // The last run's hold and keys are over: nothing of ours or the user's is left down, and
        // the keyboard is not grabbed.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(no_key_is_down());
        EXPECT_TRUE(keyboard_is_free());
        // The restore of the last run is due; the next case starts from a quiet clipboard.
        std::this_thread::sleep_for(1200ms);
    }
    // The keys were held away from the view without taking its focus.
    EXPECT_EQ(app->focus_changes(), 0);
}

TEST_P(TypingThrough, KeysWaitForAClipboardOwnerThatTakesSeconds) {
    // 120 KiB handed over 4 KiB every 100 ms: about 3 s between the erase and the paste.
    const auto slow_text = std::make_shared<const std::string>(std::string(120 << 10, 's'));
    for (const std::chrono::milliseconds gap : {0ms, 15ms}) {
        SCOPED_TRACE(gap.count());
        ASSERT_TRUE(app->clear());
        const std::unique_ptr<ScriptedOwner> owner = ScriptedOwner::take({{"UTF8_STRING", slow_text, Delivery::Trickle}});
        ASSERT_TRUE(owner);
        std::vector<ScriptKey> keys;
        for (char c : std::string("/email abc")) {
            keys.push_back({ScriptKey::Tap, c == ' ' ? XKB_KEY_space : static_cast<xkb_keysym_t>(c)});
        }
        ASSERT_TRUE(type_script(*typist, TypingCase{"slow owner", keys, gap, ""}));
        EXPECT_EQ(app->wait_for_text("ana@example.com" "abc", 20s), "ana@example.com" "abc");
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(no_key_is_down());
        EXPECT_TRUE(keyboard_is_free());
        // The snapshot fitted in the run: the slow owner's whole text comes back.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(xclip_reads(), *slow_text);
    }
}

INSTANTIATE_TEST_SUITE_P(Toolkits, TypingThrough, ::testing::Values(Toolkit::Gtk, Toolkit::Tk),
                         [](const auto& info) { return info.param == Toolkit::Gtk ? "Gtk" : "Tk"; });

}  // namespace
}  // namespace vantrel::test
