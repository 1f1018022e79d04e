// The run pastes with the focused window's own chord, offers PRIMARY where that chord pastes from
// it, and erases nothing where the window cannot take a paste.
#include <gtest/gtest.h>

#include "engine/key_callback.h"
#include "engine/state.h"
#include "engine_test_support.h"
#include "platform/fake/fake_paste_keys.h"

namespace vantrel::platform {
bool operator==(const KeyStroke& a, const KeyStroke& b) {
    return a.virtual_key == b.virtual_key && a.direction == b.direction;
}
}  // namespace vantrel::platform

namespace vantrel::engine {
namespace {

using namespace test;
using platform::KeyDirection;
using platform::KeyStroke;

class PasteKeysTest : public test::EngineTest {};

void run_email(const platform::PasteKeys& keys) {
    update_snippets_state({{"/email", "me@example.com"}});
    fake::reset();
    fake::set_paste_keys(keys);
    fake::set_clipboard(fake::text_content("before"));
    fake::set_now_ms(1000);
    type("/email");
    handle_key_event(press(vk::Space, " "));
    ASSERT_TRUE(fake::wait_idle());
}

std::vector<KeyStroke> strokes_after_erase() {
    std::vector<KeyStroke> strokes;
    for (const fake::SentKey& key : fake::sent_keys()) {
        if (key.key != vk::Back) strokes.push_back({key.key, key.direction});
    }
    return strokes;
}

std::size_t backspaces() {
    std::size_t count = 0;
    for (const fake::SentKey& key : fake::sent_keys()) count += key.key == vk::Back ? 1 : 0;
    return count;
}

TEST_F(PasteKeysTest, ChordOfTheFocusedWindow) {
    const platform::PasteKeys cases[] = {platform::control_v_paste(), platform::control_shift_v_paste(),
                                         platform::shift_insert_paste()};
    for (const platform::PasteKeys& keys : cases) {
        SCOPED_TRACE(keys.chord.size());
        run_email(keys);

        EXPECT_EQ(backspaces(), 7u * 2);
        EXPECT_EQ(strokes_after_erase(), keys.chord);
        // The clipboard gets the text and comes back whatever the chord.
        const auto writes = fake::clipboard_writes();
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].content, fake::text_content("me@example.com"));
        EXPECT_EQ(writes[1].content, fake::text_content("before"));
        const auto offers = fake::primary_offers();
        if (keys.from_primary) {
            ASSERT_EQ(offers.size(), 1u);
            EXPECT_EQ(offers[0].text, "me@example.com");
            // Offered before the chord goes out.
            EXPECT_LT(offers[0].at_ms, fake::sent_keys().back().at_ms + 1);
        } else {
            EXPECT_TRUE(offers.empty());
        }
    }
}

TEST_F(PasteKeysTest, WindowThatCannotPasteKeepsTheTrigger) {
    run_email(platform::PasteKeys{});

    EXPECT_TRUE(fake::sent_keys().empty());
    EXPECT_TRUE(fake::clipboard_writes().empty());
    EXPECT_EQ(fake::clipboard_content(), fake::text_content("before"));
    // The user's keys are handed on: the hold ends.
    const auto holds = fake::key_holds();
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_TRUE(holds[0].ended);
}

}  // namespace
}  // namespace vantrel::engine
