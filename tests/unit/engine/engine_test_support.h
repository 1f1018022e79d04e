#pragma once
// Shared helpers of the engine tests: key events, typing, and readable failure output.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_callback.h"
#include "engine/state.h"
#include "platform/fake/fake_platform.h"
#include "platform/keyboard.h"

namespace vantrel::engine::test {

namespace fake = platform::fake;
using platform::EventKind;
using platform::InputEvent;
namespace vk = platform::vk;

inline constexpr std::uint16_t letter_key = 0x41;  // any key that is not Backspace, Space or Enter

inline InputEvent press(std::uint16_t key, std::optional<std::string> text = std::nullopt) {
    return InputEvent{EventKind::KeyPress, key, std::move(text)};
}

inline InputEvent press_text(std::string text) { return press(letter_key, std::move(text)); }

// One key press per character of `text`, each carrying that character.
inline std::vector<InputEvent> typing(std::string_view text) {
    std::vector<InputEvent> events;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        events.push_back(press_text(std::string(text.substr(at, length))));
        at += length;
    }
    return events;
}

inline void handle_all(const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) handle_key_event(event);
}

inline void type(std::string_view text) { handle_all(typing(text)); }

inline std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Every test starts from an empty table, the default settings, empty typed text and a clean
// fake platform, also when several tests share one process.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        update_snippets_state({});
        update_settings(Settings{});
        handle_key_event(press(vk::Space, " "));
        fake::reset();
    }
    void TearDown() override { EXPECT_TRUE(fake::wait_idle()); }
};

}  // namespace vantrel::engine::test

namespace vantrel::platform {

inline void PrintTo(const ClipboardSnapshot& snapshot, std::ostream* out) {
    *out << "{";
    for (const ClipboardItem& item : snapshot.items) *out << " " << item.format << ": \"" << item.bytes << "\"";
    *out << " }";
}

namespace fake {
inline void PrintTo(const SentKey& key, std::ostream* out) {
    *out << "{" << key.at_ms << " ms, 0x" << std::hex << key.key << std::dec
         << (key.direction == KeyDirection::Press ? " press" : " release") << "}";
}
}  // namespace fake

}  // namespace vantrel::platform
