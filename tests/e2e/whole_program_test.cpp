// The whole program as a person uses it: triggers typed into another application expand there,
// a snippet made in the page's window expands too, and it is still there after a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "page_elements.h"
#include "process_scan.h"
#include "program_environment.h"
#include "program_output.h"
#include "text_view_client.h"
#include "typist.h"
#include "webdriver_client.h"
#include "x_keyboard.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A zone west of UTC with no summer time and no zone files needed: the program and the test
// read the same local date, which is not always the UTC one.
constexpr const char* time_zone = "<-03>3";

const std::string email_expansion = "Atenciosamente,\n\nEquipe Vantrel";
const std::string default_pushes = "Snippets atualizados no lado nativo. Total: 2";
const std::string pushes_with_hoje = "Snippets atualizados no lado nativo. Total: 3";
const std::string nominal_settings =
    "Configurações atualizadas no lado nativo: Settings { date_format: \"nominal\", time_format: \"24h\" }";

// Today's date in the long Portuguese form, e.g. "02 de Setembro de 2026".
std::string nominal_date_today() {
    static const char* const months[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                         "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    char day[3];
    std::strftime(day, sizeof day, "%d", &fields);
    return std::string(day) + " de " + months[fields.tm_mon] + " de " + std::to_string(fields.tm_year + 1900);
}

// Xvfb, the GTK text view that stands for the user's application, and a data folder that
// starts empty; the program itself is started by each test.
class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", time_zone, 1);
        tzset();
        std::string error;
        auto server = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
        ASSERT_TRUE(server.has_value()) << error;
        xvfb_.emplace(std::move(*server));
        // The fixture, the typist and xclip find the server through DISPLAY.
        xvfb_->export_display();
        home_ = make_temporary_home();
        ASSERT_FALSE(home_.empty());
        environment_ = program_environment(xvfb_->display(), home_);
        environment_.push_back(std::string("TZ=") + time_zone);
        app_ = TextViewApp::start(&error);
        ASSERT_TRUE(app_.has_value()) << error;
        typist_ = Typist::connect();
        ASSERT_TRUE(typist_.has_value());
    }
    void TearDown() override {
        if (!home_.empty()) remove_home_when_unused(home_);
    }

    std::optional<ChildProcess> start_program() {
        ChildOptions options;
        options.environment = environment_;
        options.pipe_stdout = true;
        return ChildProcess::spawn({VANTREL_PROGRAM}, options);
    }

    // No window manager gives the text view the keyboard back after the program's window came
    // up: the fixture takes it, and the test waits until the server has moved it.
    void focus_text_view() {
        ASSERT_TRUE(app_->focus());
        ASSERT_TRUE(wait_for_input_focus(xvfb_->display(), "text view fixture", 10s)) << "the text view has no focus";
    }

    void type_trigger(std::string_view trigger) {
        ASSERT_TRUE(typist_->type(trigger));
        ASSERT_TRUE(typist_->tap(XKB_KEY_space));
    }

    // The text shows on the paste's V; Ctrl comes up a little later. A program ended before
    // that leaves Ctrl down on the server, and the next start would read all typing as
    // shortcuts.
    void expect_paste_run_ended() {
        EXPECT_TRUE(wait_for_all_keys_up(xvfb_->display(), 10s)) << "the paste run left a key down";
    }

    // Waits until the text view shows `before` followed by today's nominal date. The date is
    // read before typing and again after, so a run that crosses midnight may show either day.
    void expect_hoje_expansion(const std::string& before) {
        const std::string earlier = before + nominal_date_today();
        type_trigger("/hoje");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string shown;
        while (std::chrono::steady_clock::now() < deadline) {
            shown = app_->text().value_or("<no answer>");
            if (shown == earlier || shown == before + nominal_date_today()) return expect_paste_run_ended();
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the text view shows \"" << shown << "\", expected \"" << earlier << "\"";
    }

    // Declared first, so the server outlives the clients below.
    std::optional<XvfbServer> xvfb_;
    std::string home_;
    std::vector<std::string> environment_;
    std::optional<TextViewApp> app_;
    std::optional<Typist> typist_;
};

// xclip owning CLIPBOARD with `text` until another owner takes it.
std::optional<ChildProcess> xclip_owns(const std::string& text) {
    ChildOptions options;
    options.pipe_stdin = true;
    options.quiet_stderr = true;
    auto xclip = ChildProcess::spawn({"xclip", "-quiet", "-selection", "clipboard", "-i"}, options);
    if (!xclip || !xclip->write_stdin(text)) return std::nullopt;
    xclip->close_stdin();
    return xclip;
}

std::optional<std::string> clipboard_text() {
    ChildOptions options;
    options.quiet_stderr = true;
    return run_command({"xclip", "-o", "-selection", "clipboard"}, options);
}

// Polls the clipboard until it holds `expected` or ten seconds pass; gives the last text read.
std::string wait_for_clipboard(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string last;
    do {
        last = clipboard_text().value_or("<nothing>");
        if (last == expected) break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
}

TEST_F(WholeProgram, TheFirstStartArmsTheDefaultTreeAndEmailExpandsInAnotherApplication) {
    auto program = start_program();
    ASSERT_TRUE(program.has_value());
    std::string output;
    // The page pushes the default tree and the default styles at its first start.
    auto missing = wait_for_lines(*program, {default_pushes, "Configurações atualizadas no lado nativo: "}, 30s, &output);
    ASSERT_TRUE(missing.empty()) << "standard output was:\n" << output;

    auto copied = xclip_owns("copiado antes");
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(wait_for_clipboard("copiado antes"), "copiado antes");

    focus_text_view();
    type_trigger("/email");
    EXPECT_EQ(app_->wait_for_text(email_expansion, 10s), email_expansion);
    expect_paste_run_ended();
    missing = wait_for_lines(*program, {"Gatilho dinâmico detectado: /email"}, 10s, &output);
    EXPECT_TRUE(missing.empty()) << "no match line; standard output was:\n" << output;
    // The paste went through the clipboard; what the user had copied comes back.
    EXPECT_EQ(wait_for_clipboard("copiado antes"), "copiado antes");
}

TEST_F(WholeProgram, ASnippetMadeInThePageExpandsToTodaysDateAndSurvivesARestart) {
    std::string error;
    std::string output;
    {
        auto session = WebDriverSession::start(VANTREL_PROGRAM, environment_, &error);
        ASSERT_TRUE(session.has_value()) << error;
        auto missing = wait_for_lines(session->driver(), {default_pushes}, 30s, &output);
        ASSERT_TRUE(missing.empty()) << "standard output was:\n" << output;

        // A new snippet: its trigger typed, its content from the date placeholder button.
        ASSERT_TRUE(click(*session, "#btn-new", &error)) << error;
        ASSERT_TRUE(type_into(*session, "#snippet-trigger", "/hoje", &error)) << error;
        ASSERT_TRUE(click(*session, "#cmd-date-only", &error)) << error;
        ASSERT_TRUE(click(*session, "#btn-save", &error)) << error;
        missing = wait_for_lines(session->driver(), {pushes_with_hoje}, 10s, &output);
        ASSERT_TRUE(missing.empty()) << "the new snippet was not pushed; output was:\n" << output;

        ASSERT_TRUE(click(*session, "#btn-settings", &error)) << error;
        ASSERT_TRUE(click(*session, "#setting-date-format option[value='nominal']", &error)) << error;
        ASSERT_TRUE(click(*session, "#btn-settings-close", &error)) << error;
        missing = wait_for_lines(session->driver(), {nominal_settings}, 10s, &output);
        ASSERT_TRUE(missing.empty()) << "the nominal style was not pushed; output was:\n" << output;

        focus_text_view();
        expect_hoje_expansion("");
        missing = wait_for_lines(session->driver(), {"Gatilho dinâmico detectado: /hoje"}, 10s, &output);
        EXPECT_TRUE(missing.empty()) << "no match line; output was:\n" << output;

        // Closed the way a person closes it; the program ends by itself.
        XConnection x(xvfb_->display());
        const auto window = x.wait_for_window("Vantrel", 10s);
        ASSERT_TRUE(window.has_value());
        x.request_close(*window);
    }
    // Every process of that run, the page's helpers included, has ended before the next starts.
    ASSERT_TRUE(wait_until_no_process_has("HOME=" + home_, 30s)) << "the first run did not end";

    auto program = start_program();
    ASSERT_TRUE(program.has_value());
    output.clear();
    const auto missing = wait_for_lines(*program, {pushes_with_hoje, nominal_settings}, 30s, &output);
    ASSERT_TRUE(missing.empty()) << "the stored snippet or style did not come back; output was:\n" << output;
    const std::string before = app_->text().value_or("");
    focus_text_view();
    expect_hoje_expansion(before);
}

// With its standard output a pipe that nobody reads, the program once stopped at the first line
// that did not fit: an update held the page's calls up, a match line every key of the system.
TEST_F(WholeProgram, KeysAndUpdatesGoOnWhileNobodyReadsTheStandardOutput) {
    std::string error;
    auto session = WebDriverSession::start(VANTREL_PROGRAM, environment_, &error);
    ASSERT_TRUE(session.has_value()) << error;
    std::string output;
    auto missing = wait_for_lines(session->driver(), {default_pushes}, 30s, &output);
    ASSERT_TRUE(missing.empty()) << "standard output was:\n" << output;
    // From here nobody reads the pipe, made as small as a pipe can be: a few dozen lines fill it.
    ASSERT_GT(fcntl(session->driver().stdout_fd(), F_SETPIPE_SZ, 4096), 0);

    constexpr int updates = 500;
    auto answered = session->execute_async(R"js(
        const done = arguments[arguments.length - 1];
        (async () => {
          let answered = 0;
          for (let i = 0; i < )js" + std::to_string(updates) + R"js(; ++i) {
            await vantrelInvoke('update_settings', { settings: ['d' + i, '24h'] });
            ++answered;
          }
          done(answered);
        })().catch(e => done(String(e)));
    )js", &error);
    ASSERT_TRUE(answered.has_value()) << "the page's calls did not come back: " << error;
    EXPECT_EQ(*answered, updates);

    focus_text_view();
    type_trigger("/email");
    EXPECT_EQ(app_->wait_for_text(email_expansion, 10s), email_expansion);
    expect_paste_run_ended();

    // Read at last, the lines come out whole and in order, none missing (they fit the backlog).
    output.clear();
    const std::string last_settings = "Configurações atualizadas no lado nativo: Settings { date_format: \"d" +
                                      std::to_string(updates - 1) + "\", time_format: \"24h\" }";
    missing = wait_for_lines(session->driver(), {last_settings, "Gatilho dinâmico detectado: /email"}, 30s, &output);
    EXPECT_TRUE(missing.empty()) << "standard output was:\n" << output;
    const std::string prefix = "Configurações atualizadas no lado nativo: Settings { date_format: \"d";
    int expected = 0;
    for (std::size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
        EXPECT_EQ(std::atoi(output.c_str() + at + prefix.size()), expected) << output.substr(at, 100);
        ++expected;
    }
    EXPECT_EQ(expected, updates);
    EXPECT_LT(output.find(last_settings), output.find("Gatilho dinâmico detectado: /email"));
}

}  // namespace
}  // namespace vantrel::test
