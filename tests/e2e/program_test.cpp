// The real program under a private X server: window, page, commands, storage, failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "child_process.h"
#include "process_scan.h"
#include "program_environment.h"
#include "program_output.h"
#include "webdriver_client.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Follows the shell's custom for a wait status: a normal exit gives its own code, and death by a
// signal gives 128 plus its number, so SIGKILL (9) becomes 137.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Every test gets its own X server and its own data, cache and configuration folders.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto server = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
        ASSERT_TRUE(server.has_value()) << error;
        xvfb_.emplace(std::move(*server));
        home_ = make_temporary_home();
        ASSERT_FALSE(home_.empty());
        environment_ = program_environment(xvfb_->display(), home_);
    }
    void TearDown() override {
        if (!home_.empty()) remove_home_when_unused(home_);
    }

    std::optional<ChildProcess> start_program(const std::string& program) {
        ChildOptions options;
        options.environment = environment_;
        options.pipe_stdout = true;
        return ChildProcess::spawn({program}, options);
    }

    // Runs `program` with its standard error on the pipe as well, to its end.
    std::pair<std::optional<int>, std::string> run_to_end(const std::string& program,
                                                          std::vector<std::string> environment) {
        ChildOptions options;
        options.environment = std::move(environment);
        options.pipe_stdout = true;
        // The shell only joins the two streams and then becomes the program through exec, so the
        // status waited for is the program's own. The path travels as `$0`, quoted, so spaces in
        // it do no harm.
        auto child = ChildProcess::spawn({"/bin/sh", "-c", "exec \"$0\" 2>&1", program}, options);
        if (!child) return {std::nullopt, ""};
        // The output is read before the wait, since a program blocked on a full pipe would not
        // end. Each line may take up to 30 seconds.
        std::string output;
        while (auto line = child->read_line(30s)) output += *line + "\n";
        return {child->wait(10s), output};
    }

    std::optional<WebDriverSession> drive(std::string* error) {
        // The driver launches the program itself and is given the fixture's environment, so two
        // sessions in one test share the same storage folders.
        return WebDriverSession::start(VANTREL_PROGRAM, environment_, error);
    }

    std::optional<XvfbServer> xvfb_;
    std::string home_;
    std::vector<std::string> environment_;
};

// Waits for the page to have run its start-up (the invoke function is there before any page
// script, the first pushes follow the document's load), then runs `body` with `done` in scope.
std::string in_page(const std::string& body) {
    // The driver adds its completion callback as the last argument, whatever the others are. The
    // load event does not come again once the document is complete, so readyState is looked at
    // first. `settle` turns a promise's outcome into a plain object, because an Error would lose
    // its message on the way through JSON. If `body` throws, the final catch still calls `done`;
    // otherwise the command would hang until its time ran out.
    return "const done = arguments[arguments.length - 1];"
           "const ready = () => document.readyState === 'complete' ? Promise.resolve()"
           "  : new Promise(r => window.addEventListener('load', r, { once: true }));"
           "const settle = (p) => p.then(v => ({ ok: true, value: v }),"
           "  e => ({ ok: false, error: e instanceof Error ? e.message : String(e), isError: e instanceof Error }));"
           "ready().then(async () => {" + body + "}).catch(e => done({ failed: String(e) }));";
}

TEST_F(Program, OpensItsWindowAndThePagesFirstPushesReachTheEngine) {
    // Standard error goes to a file of its own, to tell the page's console from the engine's lines.
    const std::string errors = home_ + "/stderr.txt";
    ChildOptions options;
    options.environment = environment_;
    options.pipe_stdout = true;
    // `$0` is the program and `$1` the file for its standard error; exec keeps the process, so its
    // exit code can be checked at the end.
    auto program = ChildProcess::spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", VANTREL_PROGRAM, errors}, options);
    ASSERT_TRUE(program.has_value());

    std::string output;
    // The prefixes stop where the values begin, so this test does not depend on which snippets or
    // settings the page starts with.
    const auto missing = wait_for_lines(*program,
                                        {"Snippets atualizados no lado nativo. Total: ",
                                         "Configurações atualizadas no lado nativo: Settings { "},
                                        30s, &output);
    EXPECT_TRUE(missing.empty()) << "lines not seen; standard output was:\n" << output;
    // The page logs each push's outcome on its console, which reaches the standard error.
    std::string console;
    const auto console_deadline = std::chrono::steady_clock::now() + 10s;
    // The program is still writing the file, so every pass reads it again from the start. The loop
    // ends at the settings message or after 10 seconds, and the checks below look at the text read
    // last.
    while (console.find("Configurações enviadas ao lado nativo.") == std::string::npos &&
           std::chrono::steady_clock::now() < console_deadline) {
        std::this_thread::sleep_for(50ms);
        std::ifstream in(errors);
        console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(console.find("Snippets sincronizados com o lado nativo."), std::string::npos) << console;
    EXPECT_NE(console.find("Configurações enviadas ao lado nativo."), std::string::npos) << console;

    XConnection x(xvfb_->display());
    ASSERT_TRUE(x.ok());
    const auto window = x.wait_for_window("Vantrel", 10s);
    ASSERT_TRUE(window.has_value()) << "no window titled Vantrel";
    const WindowGeometry geometry = x.geometry(*window);
    EXPECT_EQ(geometry.width, 1200u);
    EXPECT_EQ(geometry.height, 700u);
    // The whole list is compared, so a second icon size would fail as well as a missing one.
    EXPECT_EQ(x.icon_sizes(*window), (std::vector<std::pair<unsigned long, unsigned long>>{{32, 32}}));

    // The page paints a little after its scripts ran.
    const auto paint_deadline = std::chrono::steady_clock::now() + 20s;
    while (!x.shows_content(*window) && std::chrono::steady_clock::now() < paint_deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(x.shows_content(*window)) << "the page never appeared in the window";
    // The picture goes to a folder other than the test's home, which TearDown removes.
    fs::create_directories(VANTREL_ARTIFACT_DIR);
    EXPECT_TRUE(x.save_png(*window, std::string(VANTREL_ARTIFACT_DIR) + "/window.png"));

    // Closing the only window ends the event loop, and the process with it, with code 0. The
    // remaining output is read first, so that the check for console lines covers the shutdown too.
    x.request_close(*window);
    while (auto line = program->read_line(15s)) output += *line + "\n";
    const auto status = program->wait(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ(exit_code(*status), 0);
    EXPECT_EQ(output.find("CONSOLE"), std::string::npos) << "page console lines on the standard output:\n" << output;
}

TEST_F(Program, PageCallsGetTheShellsAnswersAndRefusals) {
    std::string error;
    auto session = drive(&error);
    ASSERT_TRUE(session.has_value()) << error;

    // All the calls are made in one script and come back as one object with a key for each case.
    // They run one after another because each is awaited, and a refusal does not stop the next,
    // since `settle` turns it into a value.
    auto answers = session->execute_async(in_page(R"js(
        const ask = (command, args) => settle(vantrelInvoke(command, args ?? {}));
        done({
          notFound: await ask('no_such_command'),
          notAllowed: await ask('plugin:window|set_title', { title: 'x' }),
          notGranted: await ask('plugin:log|log', { message: 'x' }),
          notSupported: await ask('plugin:window|is_focused'),
          name: await ask('plugin:app|name'),
          version: await ask('plugin:app|version'),
          identifier: await ask('plugin:app|identifier'),
          bundleType: await ask('plugin:app|bundle_type'),
          title: await ask('plugin:window|title'),
          innerSize: await ask('plugin:window|inner_size'),
          settings: await ask('update_settings', { settings: ['nominal', '12h'] }),
          badSettings: await ask('update_settings', { settings: 7 }),
        });
    )js"), &error);
    ASSERT_TRUE(answers.has_value()) << error;
    const Json& a = *answers;
    ASSERT_FALSE(a.contains("failed")) << a.dump();

    // Every refusal must equal this object plus its text, so a missing or extra field fails too.
    // `isError` shows that the page was given a real Error and not a bare string.
    const Json refusal = {{"ok", false}, {"isError", true}};
    auto refused = [&](const char* key, const std::string& text) {
        Json expected = refusal;
        expected["error"] = text;
        EXPECT_EQ(a[key], expected) << key;
    };
    refused("notFound", "Command no_such_command not found");
    refused("notAllowed", "Command plugin:window|set_title not allowed by ACL");
    refused("notGranted", "Command plugin:log|log not allowed by ACL");
    refused("notSupported", "Command plugin:window|is_focused not supported");

    auto answered = [&](const char* key, const Json& value) {
        EXPECT_EQ(a[key], (Json{{"ok", true}, {"value", value}})) << key;
    };
    answered("name", "Vantrel");
    answered("version", "1.0.0");
    answered("identifier", "com.quorbin.vantrel");
    answered("bundleType", "nsis");
    answered("title", "Vantrel");
    // The same size that the X server reports for the window in the first test, here as the shell
    // tells it to the page.
    answered("innerSize", (Json{{"width", 1200}, {"height", 700}}));
    // A command with nothing to return must still answer with null: an undefined value would be
    // dropped from the JSON, and the comparison would fail for want of the `value` key.
    answered("settings", nullptr);
    EXPECT_EQ(a["badSettings"]["ok"], false);
    // Only the start of the message is compared, which leaves the wording of the conversion error
    // after it free to change.
    EXPECT_TRUE(a["badSettings"]["error"].get<std::string>().starts_with("invalid args `settings` for command `update_settings`: "))
        << a["badSettings"].dump();
}

TEST_F(Program, TextsCrossTheBridgeWholeAndPageFilesCarryTheirType) {
    std::string error;
    auto session = drive(&error);
    ASSERT_TRUE(session.has_value()) << error;

    auto answers = session->execute_async(in_page(R"js(
        const ask = (command, args) => settle(vantrelInvoke(command, args ?? {}));
        const post = (message) => window.webkit.messageHandlers.vantrel_invoke.postMessage(message);
        const typeOf = (path) => fetch(path).then(r => r.headers.get('content-type'));
        done({
          refused: [
            await ask('update_settings\u0000junk', { settings: ['cut', 'name'] }),
            await ask('update_snippets_state\u0000x', { snippets: {} }),
            await ask('plugin:window|title\u0000x'),
            await ask('update_settings\ud800', { settings: ['cut', 'name'] }),
          ],
          trailing: await post(['update_settings', '{"settings":["n1","n2"]}\u0000garbage']),
          snippets: await ask('update_snippets_state', { snippets: { '/a\ud800': 'x\udc00', '/b\u0000': 'y' } }),
          settings: await ask('update_settings', { settings: { dateFormat: 'n\ud800', timeFormat: '12h' } }),
          types: await Promise.all(['/index.html', '/assets/index-D0OIjvZZ.js', '/assets/index-YXDa5DTo.css',
                                    '/favicon.ico'].map(typeOf)),
        });
    )js"), &error);
    ASSERT_TRUE(answers.has_value()) << error;
    const Json& a = *answers;
    ASSERT_FALSE(a.contains("failed")) << a.dump();

    using namespace std::string_literals;
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::string> refusals = {
        "Command update_settings\0junk not found"s,
        "Command update_snippets_state\0x not found"s,
        "Command plugin:window|title\0x not allowed by ACL"s,
        "Command update_settings" + replacement + " not found",
    };
    ASSERT_EQ(a["refused"].size(), refusals.size());
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        EXPECT_EQ(a["refused"][i], (Json{{"ok", false}, {"error", refusals[i]}, {"isError", true}})) << i;
    }
    EXPECT_EQ(a["trailing"]["ok"], false);
    EXPECT_TRUE(a["trailing"]["error"].get<std::string>().starts_with(
        "Command update_settings sent arguments that are not JSON: "))
        << a["trailing"].dump();
    EXPECT_EQ(a["snippets"], (Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(a["settings"], (Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(a["types"], (Json{"text/html", "text/javascript", "text/css", "text/html"}));

    // Only the two whole pushes reached the engine, after the page's own first pushes.
    std::string output;
    const auto missing = wait_for_lines(session->driver(),
                                        {"Snippets atualizados no lado nativo. Total: 2",
                                         "Configurações atualizadas no lado nativo: Settings { date_format: \"n" +
                                             replacement + "\", time_format: \"12h\" }"},
                                        30s, &output);
    EXPECT_TRUE(missing.empty()) << "output was:\n" << output;
    EXPECT_EQ(output.find("cut"), std::string::npos) << output;
    EXPECT_EQ(output.find("n1"), std::string::npos) << output;
}

TEST_F(Program, NavigationAwayFromTheLocalOriginIsRefused) {
    std::string error;
    auto session = drive(&error);
    ASSERT_TRUE(session.has_value()) << error;
    // Assigning to location.href does not report a refusal, so the script waits a second and then
    // looks at where it is. Had the navigation gone through, the page and its timer would be gone
    // or the address would differ.
    auto where = session->execute_async(in_page(R"js(
        const start = location.href;
        location.href = 'http://127.0.0.1:9/elsewhere.html';
        setTimeout(() => done({ start, now: location.href, invoke: typeof vantrelInvoke }), 1000);
    )js"), &error);
    ASSERT_TRUE(where.has_value()) << error;
    EXPECT_EQ((*where)["start"], "vantrel://localhost/index.html");
    EXPECT_EQ((*where)["now"], "vantrel://localhost/index.html");
    // The page that stayed must still be a working one, with its invoke function in place.
    EXPECT_EQ((*where)["invoke"], "function");
}

TEST_F(Program, TheSnippetTreeInLocalStorageSurvivesARestart) {
    std::string error;
    {
        // This session lives only inside the block. Its destructor runs before the second session
        // starts, so the tree can reach the second run only through the files on disk.
        auto session = drive(&error);
        ASSERT_TRUE(session.has_value()) << error;
        // One snippet lies at the top level and two inside a folder, one of them with a letter
        // outside ASCII. Reading the value back in the same script shows that the write was
        // accepted before the window is closed.
        auto stored = session->execute_async(in_page(R"js(
            const snippet = (id, name) => ({ id, type: 'snippet', name, description: '', content: 'text ' + id });
            localStorage.setItem('vt_snippets_db', JSON.stringify([
              snippet('a', '/one'), { id: 'f', type: 'folder', name: 'F', isOpen: true,
                                      children: [snippet('b', '/two'), snippet('c', '/thr\u00e9e')] }]));
            done(localStorage.getItem('vt_snippets_db'));
        )js"), &error);
        ASSERT_TRUE(stored.has_value() && stored->is_string()) << error;

        // Closed the way a user closes it, so the program ends by itself.
        XConnection x(xvfb_->display());
        const auto window = x.wait_for_window("Vantrel", 10s);
        ASSERT_TRUE(window.has_value());
        x.request_close(*window);
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        // A window that is still found means another short pause; the loop ends as soon as a 100
        // ms search finds none, or after 15 seconds.
        while (x.wait_for_window("Vantrel", 100ms) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(x.wait_for_window("Vantrel", 100ms).has_value()) << "the window did not close";
    }

    auto session = drive(&error);
    ASSERT_TRUE(session.has_value()) << error;
    // The page loads the stored tree and pushes its three triggers.
    std::string output;
    // The total counts snippets and not the folder: one at the top level plus two inside it makes
    // 3. The program was launched by the driver, so its lines are awaited on the driver's output.
    const auto missing =
        wait_for_lines(session->driver(), {"Snippets atualizados no lado nativo. Total: 3"}, 30s, &output);
    EXPECT_TRUE(missing.empty()) << "output was:\n" << output;
    auto again = session->execute_async(in_page(R"js(
        done(JSON.parse(localStorage.getItem('vt_snippets_db')).map(n => n.name));
    )js"), &error);
    ASSERT_TRUE(again.has_value()) << error;
    // The script maps only the top level, so the folder appears by its name and its two children
    // do not.
    EXPECT_EQ(*again, (Json{"/one", "F"}));
}

TEST_F(Program, WithoutADisplayItEndsWithAMessageAndExitCode101) {
    // The environment is written out here because the fixture's names a display that works. An
    // empty DISPLAY leads to the failed GTK check, whose error has the kind "Display".
    const auto [status, output] = run_to_end(VANTREL_PROGRAM, {"DISPLAY=", "HOME=" + home_});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exit_code(*status), 101);
    EXPECT_NE(output.find("error while running the shell application: ShellError { kind: \"Display\""),
              std::string::npos)
        << output;
}

TEST_F(Program, AFailedContextBuildEndsWithExitCode101BeforeAnyWindow) {
    // This run does get a working display, so the missing window below is due to the failed
    // context and not to the lack of a screen.
    const auto [status, output] = run_to_end(VANTREL_BROKEN_PROGRAM, environment_);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exit_code(*status), 101);
    EXPECT_NE(output.find("called `Result::unwrap()` on an `Err` value: "), std::string::npos) << output;
    EXPECT_NE(output.find("the shell's generated application context failed during creation"), std::string::npos)
        << output;
    // The program has already ended by now, so a short search is enough.
    XConnection x(xvfb_->display());
    EXPECT_FALSE(x.wait_for_window("Vantrel", 200ms).has_value());
}

// True when `focus` is `window` or inside it.
bool focus_is_in(Display* display, Window focus, Window window) {
    while (focus != None && focus != PointerRoot) {
        if (focus == window) return true;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

TEST_F(Program, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    auto first = start_program(VANTREL_PROGRAM);
    ASSERT_TRUE(first.has_value());
    XConnection x(xvfb_->display());
    const auto window = x.wait_for_window("Vantrel", 20s);
    ASSERT_TRUE(window.has_value());

    Display* display = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, DefaultRootWindow(display), RevertToNone, CurrentTime);
    XSync(display, False);

    const auto [status, errors] = run_to_end(VANTREL_PROGRAM, environment_);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exit_code(*status), 0);
    EXPECT_NE(errors.find("O Vantrel já está em execução nesta tela"), std::string::npos) << errors;

    bool focused = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!focused && std::chrono::steady_clock::now() < deadline) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        focused = focus_is_in(display, focus, *window);
        if (!focused) std::this_thread::sleep_for(50ms);
    }
    XCloseDisplay(display);
    EXPECT_TRUE(focused) << "the running copy's window did not come forward";
    EXPECT_FALSE(first->wait(0ms).has_value()) << "the running copy ended";
    EXPECT_EQ(x.wait_for_window("Vantrel", 100ms), window) << "one window only";
}

// The toolkit ends the program at once when the display goes; the error line must be out
// first, every time (it used to lose the race about half the time).
TEST_F(Program, LosingTheDisplayAlwaysWritesTheErrorOnStandardError) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        auto server = XvfbServer::start({}, &error);
        ASSERT_TRUE(server.has_value()) << error;
        ChildOptions options;
        options.environment = program_environment(server->display(), home_);
        options.pipe_stdout = true;
        auto program =
            ChildProcess::spawn({"/bin/sh", "-c", "exec \"$0\" 2>&1 >/dev/null", VANTREL_PROGRAM}, options);
        ASSERT_TRUE(program.has_value());
        {
            // Closed before the server goes, or Xlib would end this test too.
            XConnection x(server->display());
            ASSERT_TRUE(x.wait_for_window("Vantrel", 20s).has_value());
        }
        std::this_thread::sleep_for(500ms);  // the set-up hook has run by now
        server->stop();
        std::string errors;
        while (auto line = program->read_line(20s)) errors += *line + "\n";
        const auto status = program->wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exit_code(*status), 1);
        EXPECT_NE(errors.find("Error: Display(1)"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace vantrel::test
