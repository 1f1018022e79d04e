// The real engine on the X11 backend, expanding triggers typed into a GTK text view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "clipboard_tools.h"
#include "engine/listener.h"
#include "engine/state.h"
#include "listen_log.h"
#include "text_view_client.h"
#include "typist.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using platform::EventKind;
using platform::InputEvent;

// Polls `read` until it gives `expected` or five seconds pass; gives the last value read.
std::optional<std::string> poll_until(const std::function<std::optional<std::string>()>& read,
                                      const std::string& expected) {
    // The steady clock keeps a change of the system time from stretching or cutting the wait. The
    // deadline is tested between reads, so a slow read can run past it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::optional<std::string> last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = read();
        // An empty optional compares unequal to a string, so a read that gave nothing is simply
        // tried again.
        if (last == expected) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return last;
}

class ExpansionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server goes first because it sets DISPLAY, which the app, the typist and the
        // listener then connect to.
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
        std::string error;
        app_ = TextViewApp::start(&error);
        ASSERT_TRUE(app_) << error;
        typist_ = Typist::connect();
        ASSERT_TRUE(typist_);
        // The triggers are in place before the listener starts, so the first key it sees is
        // already matched against them.
        engine::update_snippets_state({
            {"/email", "ana@example.com"},
            {"/sig", "Olá {{cursor}}, até logo"},
            {"xç", "cedilha"},
            {"fé", "acento"},
        });
        engine::start_listener();
        ASSERT_TRUE(platform::x11::wait_for_recording_listens(1, 10s));
        // The engine's own listen is recording by now, so the log is told that one came before it
        // and waits for a count of two.
        ASSERT_TRUE(keys_.start(1));
    }

    // Types `typed` and `end`, waits until the view shows `expected`, then until the run has
    // released Ctrl: typing on while Ctrl is still down would send shortcuts.
    void expect_expansion(std::string_view typed, xkb_keysym_t end, const std::string& expected) {
        ASSERT_TRUE(typist_->type(typed));
        ASSERT_TRUE(typist_->tap(end));
        // The expected string is the whole content of the view, not just the newest expansion. A
        // test that expands twice has to pass the earlier text too.
        EXPECT_EQ(app_->wait_for_text(expected), expected) << "after typing " << typed;
        EXPECT_TRUE(wait_for_release(platform::vk::LControl)) << "the paste did not end";
    }

    // Takes the first release of the key still in the log, even one that arrived before the call,
    // and drops everything up to it. A second call therefore needs a second release. Gives false
    // after the log's default five seconds.
    bool wait_for_release(std::uint16_t key) {
        return keys_.take_until([key](const InputEvent& e) { return e.kind == EventKind::KeyRelease && e.key == key; })
            .has_value();
    }

    // Watches what reaches the applications; declared first so that it ends after the server.
    ListenLog keys_;
    std::optional<XvfbServer> server_;
    std::optional<TextViewApp> app_;
    std::optional<Typist> typist_;
};

TEST_F(ExpansionTest, SpaceEnterAndKeypadEnterLeaveExactlyTheExpansion) {
    std::string expected;
    for (xkb_keysym_t end : {XKB_KEY_space, XKB_KEY_Return, XKB_KEY_KP_Enter}) {
        // The view is not cleared between rounds, so the second one expects the address twice in a
        // row. A leftover trigger letter, space or line break would make the text differ.
        expected += "ana@example.com";
        expect_expansion("/email", end, expected);
    }
}

TEST_F(ExpansionTest, TheCaretLandsAtTheMarker) {
    expect_expansion("/sig", XKB_KEY_space, "Olá , até logo");
    // The run moves the caret with one Left Arrow per character after the marker.
    for (int i = 0; i < 10; ++i) {
        // The text after the marker, ", até logo", is ten characters, with é counted once although
        // it takes two bytes in UTF-8. Each pass uses up one Left release.
        ASSERT_TRUE(wait_for_release(platform::vk::Left)) << "Left Arrow " << i;
    }
    // Typing before the tenth release would put the letters further right than the marker.
    ASSERT_TRUE(typist_->type("Ana"));
    EXPECT_EQ(app_->wait_for_text("Olá Ana, até logo"), "Olá Ana, até logo");
}

TEST_F(ExpansionTest, TheEarlierClipboardContentComesBack) {
    // The length is given because the bytes contain NULs: built from the pointer alone, the string
    // would stop after the first 8 of its 18 bytes.
    const std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\xff", 18);
    struct Earlier {
        std::string target;
        std::string bytes;
    };
    const Earlier cases[] = {{"UTF8_STRING", "copiado antes"}, {"image/png", image}};
    std::string expected;
    for (const Earlier& earlier : cases) {
        std::optional<ChildProcess> owner = xclip_owns(earlier.bytes, earlier.target);
        ASSERT_TRUE(owner);
        expected += "ana@example.com";
        expect_expansion("/email", XKB_KEY_space, expected);
        // The restore comes about a second after the paste, so early reads can still give the
        // expansion or nothing for this target. That is why the read is repeated.
        EXPECT_EQ(poll_until([&] { return xclip_reads(earlier.target); }, earlier.bytes), earlier.bytes)
            << earlier.target;
    }
}

TEST_F(ExpansionTest, ATextCopiedDuringTheRunIsNotOverwritten) {
    std::optional<ChildProcess> earlier = xclip_owns("copiado antes");
    ASSERT_TRUE(earlier);
    expect_expansion("/email", XKB_KEY_space, "ana@example.com");
    // Within the second before the restore, the user copies something else.
    std::optional<ChildProcess> newer = xclip_owns("copiado depois");
    ASSERT_TRUE(newer);
    // Twice the restore delay: a restore that ignored the new owner would have replaced its text
    // by the time of the read.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(xclip_reads(), "copiado depois");
}

TEST_F(ExpansionTest, BrazilianLayoutAndDeadKeys) {
    ASSERT_TRUE(set_keyboard_layout("br"));
    // The typist looks up keys in a keymap of its own, which has to follow the layout just set on
    // the server.
    ASSERT_TRUE(typist_->reload_keymap());
    expect_expansion("xç", XKB_KEY_space, "cedilha");
    ASSERT_TRUE(typist_->type("f"));
    // The dead key gives no character by itself; with the e after it, it forms the é that
    // completes the trigger "fé".
    ASSERT_TRUE(typist_->tap(XKB_KEY_dead_acute));
    ASSERT_TRUE(typist_->type("e"));
    ASSERT_TRUE(typist_->tap(XKB_KEY_space));
    EXPECT_EQ(app_->wait_for_text("cedilhaacento"), "cedilhaacento");
}

TEST_F(ExpansionTest, AMouseClickInsideTheTriggerDoesNotBreakTheMatch) {
    ASSERT_TRUE(typist_->type("/em"));
    ASSERT_TRUE(typist_->click(1000, 800));  // outside the window, on the bare screen
    // "/em" and "ail" make up "/email" across the click. The view must hold the expansion alone,
    // so the part typed before the click has to be erased as well.
    expect_expansion("ail", XKB_KEY_space, "ana@example.com");
}

// Captures what the process writes to its standard output, by descriptor.
class StdoutCapture {
public:
    StdoutCapture() : path_(testing::TempDir() + "stdout-" + std::to_string(getpid())) {
        // A duplicate of the real standard output, kept so that the destructor can put it back.
        saved_ = dup(STDOUT_FILENO);
        const int file = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        // Redirecting the descriptor catches output from any stream or direct write in the
        // process, including the listener's thread.
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    ~StdoutCapture() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        unlink(path_.c_str());
    }
    std::string text() const {
        // Opens the file afresh, so the writer's position is untouched and the text can be read
        // repeatedly while output still arrives.
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

TEST(ExpansionWithoutRecord, TheHookErrorLineIsWrittenAndTheProgramGoesOn) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server, {"-extension", "RECORD"}));
    std::string written;
    {
        // The capture starts before the listener so that its line cannot be missed, and ends
        // before the checks so that their failure messages reach the real output.
        StdoutCapture capture;
        engine::start_listener();
        written = poll_until([&] { return capture.text(); }, "Error: RecordExtension(1)\n").value_or("");
    }
    EXPECT_EQ(written, "Error: RecordExtension(1)\n");
    // The failed hook must leave the snippet state usable.
    engine::update_snippets_state({{"/a", "b"}});
    EXPECT_EQ(engine::current_snippets().size(), 1u);
}

}  // namespace
}  // namespace vantrel::test
