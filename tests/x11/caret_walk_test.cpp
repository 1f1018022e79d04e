// The caret presses that prepare_expansion counts, checked against a real GTK text view: pasted
// text, then the presses, and the caret must sit where the marker was.
#include <gtest/gtest.h>

#include <thread>

#include "engine/expansion_text.h"
#include "engine/utf8_text.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "private_display.h"
#include "text_view_client.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using platform::KeyDirection;
namespace vk = platform::vk;

constexpr std::uint16_t right_arrow = 0x27;

void tap(std::uint16_t key) {
    platform::synthesize_key(key, KeyDirection::Press);
    platform::synthesize_key(key, KeyDirection::Release);
}

// GTK turns pasted CR LF and lone CR into LF.
std::string as_pasted(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

void paste(TextViewApp& app, const std::string& text) {
    auto opened = platform::clipboard_open();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(platform::clipboard_set_text(std::move(opened.value()), text));
    platform::synthesize_key(vk::LControl, KeyDirection::Press);
    tap(vk::V);
    platform::synthesize_key(vk::LControl, KeyDirection::Release);
    ASSERT_EQ(app.wait_for_text(as_pasted(text)), as_pasted(text));
}

// Waits for the caret to reach `expected`, then a little longer in case it goes past.
std::optional<int> settled_caret(TextViewApp& app, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    std::optional<int> caret;
    while (std::chrono::steady_clock::now() < deadline) {
        caret = app.caret();
        if (caret == expected) break;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(200ms);
    return app.caret();
}

TEST(CaretWalkTest, TheCaretLandsOnTheMarkerInATextView) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    std::string error;
    std::optional<TextViewApp> app = TextViewApp::start(&error);
    ASSERT_TRUE(app) << error;

    const engine::Settings settings{"numeric", "24h"};
    const char* cases[] = {
        "A{{cursor}}😀👍🏽B",       "A{{cursor}}👨‍👩‍👧B", "A{{cursor}}🇧🇷B", "x{{cursor}}e\u0301e\u0301y",
        "a{{cursor}}b\rc",        "a{{cursor}}b\r\nc\n", "שלום {{cursor}}עולם",  "שלום {{cursor}}עולם.\nשלום",
        "abc שלום {{cursor}}xyz",
    };
    for (const char* expansion : cases) {
        SCOPED_TRACE(expansion);
        const engine::PreparedExpansion prepared = engine::prepare_expansion(expansion, settings);
        ASSERT_EQ(prepared.caret_stays, engine::CaretStays::No);
        ASSERT_TRUE(app->clear());
        ASSERT_NO_FATAL_FAILURE(paste(*app, prepared.text));
        for (std::size_t i = 0; i < prepared.caret_moves; ++i) {
            tap(prepared.caret_key == engine::CaretKey::Right ? right_arrow : vk::Left);
        }
        const std::string_view text(expansion);
        const int marker = static_cast<int>(engine::count_characters(as_pasted(text.substr(0, text.find("{{cursor}}")))));
        EXPECT_EQ(settled_caret(*app, marker), marker);
    }
}

}  // namespace
}  // namespace vantrel::test
