// synthesize_key against a private X server, watched through listen.
#include <gtest/gtest.h>

#include "listen_log.h"
#include "typist.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

using platform::EventKind;
using platform::InputEvent;
using platform::KeyDirection;
namespace vk = platform::vk;

class SynthesizeKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
        ASSERT_TRUE(log_.start());
    }
    void TearDown() override {
        if (server_) {
            server_->stop();
            log_.wait_for_end();
        }
    }

    // Sends press and release of `key` and gives the events seen for it.
    std::vector<InputEvent> send_and_watch(std::uint16_t key) {
        EXPECT_TRUE(platform::synthesize_key(key, KeyDirection::Press));
        EXPECT_TRUE(platform::synthesize_key(key, KeyDirection::Release));
        auto events = log_.take_until([key](const InputEvent& e) { return e.kind == EventKind::KeyRelease && e.key == key; });
        EXPECT_TRUE(events) << "no release of 0x" << std::hex << key;
        return events.value_or(std::vector<InputEvent>{});
    }

    std::optional<XvfbServer> server_;
    ListenLog log_;
};

TEST_F(SynthesizeKeyTest, SendsTheFourKeysOfAnExpansion) {
    for (std::uint16_t key : {vk::Back, vk::LControl, vk::V, vk::Left}) {
        const std::vector<InputEvent> before_release = send_and_watch(key);
        ASSERT_EQ(before_release.size(), 1u) << "0x" << std::hex << key;
        EXPECT_EQ(before_release[0].kind, EventKind::KeyPress);
        EXPECT_EQ(before_release[0].key, key);
    }
}

TEST_F(SynthesizeKeyTest, FindsVAgainAfterALayoutChange) {
    struct Case {
        const char* layout;
        const char* variant;
        const char* text;
    };
    // On Dvorak, V sits on another key than on QWERTY; a Cyrillic layout has no "v" keysym at
    // all, and the paste still needs the key at V's place.
    for (const Case& c : {Case{"us", "dvorak", "v"}, Case{"ru", "", "\u043c"}}) {
        ASSERT_TRUE(set_keyboard_layout(c.layout, c.variant)) << c.layout;
        const std::vector<InputEvent> before_release = send_and_watch(vk::V);
        ASSERT_EQ(before_release.size(), 1u) << c.layout;
        EXPECT_EQ(before_release[0].key, vk::V) << c.layout;
        EXPECT_EQ(before_release[0].text, c.text) << c.layout;
    }
}

TEST_F(SynthesizeKeyTest, RefusesAKeyItCannotSend) {
    EXPECT_FALSE(platform::synthesize_key(0xFF, KeyDirection::Press));
}

}  // namespace
}  // namespace vantrel::test
