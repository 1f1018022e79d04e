// listen against a private X server: XTEST input arrives with the right kind, virtual-key code
// and text, in order, across a layout change; listen fails at once without RECORD or a display.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>

#include "listen_log.h"
#include "typist.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

using platform::EventKind;
using platform::InputEvent;

constexpr std::uint16_t kF12 = 0x7B;  // typed after each case to mark its end

// A key press reduced to what the tests compare. Absent text and empty text are different values.
struct Press {
    std::uint16_t key;
    std::optional<std::string> text;
    bool operator==(const Press&) const = default;
};

// Lets a failed comparison print readable presses, such as {0x8, "\x8"} for backspace or {0xa0,
// none} for Shift.
std::ostream& operator<<(std::ostream& out, const Press& press) {
    out << "{0x" << std::hex << press.key << std::dec << ", ";
    if (press.text) {
        out << '"';
        // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and get printed as
        // control characters.
        for (unsigned char c : *press.text) {
            if (c < 0x20) {
                out << "\\x" << std::hex << int{c} << std::dec;
            } else {
                out << c;
            }
        }
        out << '"';
    } else {
        out << "none";
    }
    return out << '}';
}

// The log is declared last and so destroyed first, and its destructor joins a thread that runs
// until the server is gone. TearDown therefore has to stop the server before the members go.
class ListenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
        typist_ = Typist::connect();
        ASSERT_TRUE(typist_);
        ASSERT_TRUE(log_.start());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no server.
        if (server_) {
            server_->stop();
            // The server's end ends the recording (or the connection): listen returns.
            const auto failure = log_.wait_for_end();
            // Listen may return without a failure or with one that names the display, depending on
            // which end it notices first.
            if (failure) {
                EXPECT_EQ(failure->hook, "Display");
            }
        }
    }

    // The key presses that `act` produced, up to the F12 typed after it.
    std::vector<Press> presses_of(const std::function<bool(Typist&)>& act) {
        // The action is followed by F12, whose press marks where its events stop. Taking the log
        // up to that press leaves the F12 release behind; it becomes the first event of the next
        // call, where the filter for key presses drops it.
        EXPECT_TRUE(act(*typist_));
        EXPECT_TRUE(typist_->tap(XKB_KEY_F12));
        auto events = log_.take_until([](const InputEvent& e) { return e.kind == EventKind::KeyPress && e.key == kF12; });
        EXPECT_TRUE(events) << "F12 never arrived";
        std::vector<Press> presses;
        // If F12 did not arrive, the loop runs over an empty list and the failure above has
        // already been recorded.
        for (const InputEvent& event : events.value_or(std::vector<InputEvent>{})) {
            if (event.kind == EventKind::KeyPress) {
                presses.push_back({event.key, event.text});
            }
        }
        return presses;
    }

    std::optional<XvfbServer> server_;
    std::optional<Typist> typist_;
    ListenLog log_;
};

// Wraps a tap as an action for the case table; the key is copied into it, so it can run later.
auto tap(xkb_keysym_t sym) {
    return [sym](Typist& t) { return t.tap(sym); };
}

TEST_F(ListenTest, KeyPressesCarryVirtualKeyAndText) {
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::function<bool(Typist&)> act;
        std::vector<Press> expected;
    };
    // A capital A takes Shift, so the tap gives two presses: 0xA0 without text, then 'A' with "A".
    // The key code is the same 'A' for the small letter; the difference is in the text.
    const Case cases[] = {
        {"letter", tap(XKB_KEY_a), {{'A', "a"}}},
        {"shifted letter", tap(XKB_KEY_A), {{0xA0, none}, {'A', "A"}}},
        {"digit", tap(XKB_KEY_1), {{'1', "1"}}},
        {"shifted digit", tap(XKB_KEY_exclam), {{0xA0, none}, {'1', "!"}}},
        {"backspace", tap(XKB_KEY_BackSpace), {{0x08, "\b"}}},
        {"enter", tap(XKB_KEY_Return), {{0x0D, "\r"}}},
        {"keypad enter", tap(XKB_KEY_KP_Enter), {{0x0D, "\r"}}},
        {"space", tap(XKB_KEY_space), {{0x20, " "}}},
        {"tab", tap(XKB_KEY_Tab), {{0x09, "\t"}}},
        {"left arrow", tap(XKB_KEY_Left), {{0x25, none}}},
        {"delete", tap(XKB_KEY_Delete), {{0x2E, none}}},
        {"left ctrl", tap(XKB_KEY_Control_L), {{0xA2, none}}},
        {"ctrl+a gives a control character", [](Typist& t) { return t.tap_with(XKB_KEY_Control_L, XKB_KEY_a); },
         {{0xA2, none}, {'A', "\x01"}}},
        {"punctuation", tap(XKB_KEY_slash), {{0xBF, "/"}}},
    };
    for (const Case& c : cases) {
        // The cases share one server and one log, so each relies on the F12 of the one before it
        // having cleared the log. The name tells which case failed.
        EXPECT_EQ(presses_of(c.act), c.expected) << c.name;
    }
}

TEST_F(ListenTest, ReleasesAndMouseEventsArriveInOrderWithoutText) {
    ASSERT_TRUE(typist_->tap(XKB_KEY_a));
    ASSERT_TRUE(typist_->move_pointer(600, 500));
    ASSERT_TRUE(typist_->button(1, true));
    ASSERT_TRUE(typist_->button(1, false));
    // The button number makes this a wheel step: its press gives a wheel event and its release
    // gives nothing.
    ASSERT_TRUE(typist_->button(4, true));  // one wheel step
    ASSERT_TRUE(typist_->button(4, false));
    ASSERT_TRUE(typist_->tap(XKB_KEY_F12));
    // The F12 press is not part of the result, so the list ends with the wheel event.
    auto events = log_.take_until([](const InputEvent& e) { return e.kind == EventKind::KeyPress && e.key == kF12; });
    ASSERT_TRUE(events);

    std::vector<EventKind> kinds;
    for (const InputEvent& e : *events) {
        kinds.push_back(e.kind);
        if (e.kind != EventKind::KeyPress) {
            EXPECT_FALSE(e.text) << "only key presses carry text";
        }
    }
    // Seven inputs give six events, since the two halves of the wheel step count as one.
    const std::vector<EventKind> expected = {EventKind::KeyPress,         EventKind::KeyRelease,
                                             EventKind::MouseMove,        EventKind::MouseButtonPress,
                                             EventKind::MouseButtonRelease, EventKind::MouseWheel};
    EXPECT_EQ(kinds, expected);
    // The release carries the same key code as the press before it.
    EXPECT_EQ((*events)[1].key, 'A');
}

TEST_F(ListenTest, FollowsALayoutChangeAndComposesDeadKeys) {
    ASSERT_TRUE(set_keyboard_layout("br"));
    // Without this the typist would look for the new characters in the old layout.
    ASSERT_TRUE(typist_->reload_keymap());
    const std::optional<std::string> none;
    EXPECT_EQ(presses_of(tap(XKB_KEY_ccedilla)), (std::vector<Press>{{0xBA, "ç"}}));
    // The dead key is reported as a press without text, and the composed é arrives with the press
    // of E.
    EXPECT_EQ(presses_of([](Typist& t) { return t.tap(XKB_KEY_dead_acute) && t.tap(XKB_KEY_e); }),
              (std::vector<Press>{{0xDB, none}, {'E', "é"}}));
    // Back to a layout where the same key gives another character.
    ASSERT_TRUE(set_keyboard_layout("us"));
    ASSERT_TRUE(typist_->reload_keymap());
    // The code 0xBA gave "ç" under the Brazilian layout and now gives ";", so the text has to come
    // from the current layout and not from the key code.
    EXPECT_EQ(presses_of(tap(XKB_KEY_semicolon)), (std::vector<Press>{{0xBA, ";"}}));
}

TEST(ListenFailure, FailsAtOnceNamingThePartThatIsMissing) {
    std::optional<XvfbServer> without_record;
    ASSERT_NO_FATAL_FAILURE(start_private_display(without_record, {"-extension", "RECORD"}));
    // Called on the test's own thread, so a listen that did not fail would block the test here.
    std::optional<platform::ListenError> failure = platform::listen([](platform::InputEvent) {});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hook, "RecordExtension");
    EXPECT_EQ(failure->code, 1);

    // Nobody listens on this display number.
    setenv("DISPLAY", ":32767", 1);
    // The private server is still running, but listen now looks for the display set above and
    // fails before it gets to RECORD.
    failure = platform::listen([](platform::InputEvent) {});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hook, "Display");
    // The test asks for a code other than zero and leaves its value open.
    EXPECT_NE(failure->code, 0);
}

}  // namespace
}  // namespace vantrel::test
