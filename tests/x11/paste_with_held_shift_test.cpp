// A paste the program synthesises while the user still holds Shift must arrive as Ctrl+V, not
// Ctrl+Shift+V (which a text view does not take as paste).
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "text_view_client.h"
#include "typist.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

using platform::KeyDirection;
namespace vk = platform::vk;

TEST(PasteWithHeldShift, ArrivesAsCtrlV) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    std::string error;
    std::optional<TextViewApp> app = TextViewApp::start(&error);
    ASSERT_TRUE(app) << error;
    std::optional<Typist> typist = Typist::connect();
    ASSERT_TRUE(typist);
    auto opened = platform::clipboard_open();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(platform::clipboard_set_text(std::move(opened.value()), "colado"));

    ASSERT_TRUE(typist->press(XKB_KEY_Shift_L));
    for (auto [key, direction] : {std::pair{vk::LControl, KeyDirection::Press}, {vk::V, KeyDirection::Press},
                                  {vk::V, KeyDirection::Release}, {vk::LControl, KeyDirection::Release}}) {
        ASSERT_TRUE(platform::synthesize_key(key, direction));
    }
    EXPECT_EQ(app->wait_for_text("colado"), "colado");
    ASSERT_TRUE(typist->release(XKB_KEY_Shift_L));
    // Shift is the user's again: it still works as Shift.
    ASSERT_TRUE(typist->tap(XKB_KEY_a));
    EXPECT_EQ(app->wait_for_text("colado" "a"), "coladoa") << "Shift stayed down after the user let go";
}

}  // namespace
}  // namespace vantrel::test
