// The real program under a private X server: how fast it starts, and what it costs once it sits
// idle, counted over every process it runs (the program, WebKit's web and network processes).
//
//   startup_bench [--runs N] [--idle-seconds S] [--expansions N] [--env NAME=VALUE]...
//
// 1. Start-up, N runs (default 5) on one data folder, the first being the first start: medians of
//    start to window mapped and start to the page's first push applied (the engine's line).
// 2. One more start, on a fresh data folder, then idle: CPU (from /proc/PID/stat) over S seconds
//    (default 60) with the keyboard focus in another application's text view, then with the focus
//    in the program's window (its first screen, the empty state with its pulse), each with the
//    private X server's share and the sum; PSS (from /proc/PID/smaps_rollup) idle and after N
//    expansions (default 200) typed into that text view through XTEST.
// --env adds an entry to the program's environment, to measure a choice without rebuilding.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "text_view_client.h"
#include "typist.h"
#include "x_keyboard.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vantrel::test::ChildOptions;
using vantrel::test::ChildProcess;
using vantrel::test::TextViewApp;
using vantrel::test::Typist;
using vantrel::test::XvfbServer;

constexpr const char* window_title = "Vantrel";
constexpr const char* first_push_line = "Snippets atualizados";
const std::string email_expansion = "Atenciosamente,\n\nEquipe Vantrel";

struct Options {
    int runs = 5;
    int idle_seconds = 60;
    int expansions = 200;
    std::vector<std::string> environment;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (flag == "--runs") {
            options.runs = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--idle-seconds") {
            options.idle_seconds = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--expansions") {
            options.expansions = std::max(0, std::atoi(value.c_str()));
        } else if (flag == "--env" && value.find('=') != std::string::npos) {
            options.environment.push_back(value);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// ---- processes -------------------------------------------------------------------------------

struct ProcessSample {
    pid_t pid = 0;
    std::string name;
    long cpu_ticks = 0;  // user + system, all threads
    long pss_kib = 0;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The executable's own name: /proc/PID/comm cuts it at 15 characters.
std::string process_name(pid_t pid) {
    const std::string command = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string first = command.substr(0, command.find('\0'));
    return first.empty() ? "?" : fs::path(first).filename().string();
}

// Fields after the command name, which is in parentheses and may hold spaces.
std::vector<std::string> stat_fields(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(stat.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

long pss_kib(pid_t pid) {
    std::istringstream rollup(read_file("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
    }
    return 0;
}

// The program and every process below it, found by their parents.
std::vector<pid_t> process_tree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const pid_t pid = std::stoi(name);
        // Field 4 of stat is the parent; it is the second after the name.
        if (const auto fields = stat_fields(pid); fields.size() > 1) children.emplace(std::stoi(fields[1]), pid);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

std::vector<ProcessSample> sample(pid_t root) {
    std::vector<ProcessSample> samples;
    for (const pid_t pid : process_tree(root)) {
        const auto fields = stat_fields(pid);
        if (fields.size() < 13) continue;
        // utime and stime are fields 14 and 15 of stat: 12th and 13th after the name.
        samples.push_back({pid, process_name(pid), std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()),
                           pss_kib(pid)});
    }
    return samples;
}

// CPU of each process between two samples (a process that appeared meanwhile counts from zero),
// with the PSS of the later one.
void print_cost(const char* title, const std::vector<ProcessSample>& before, const std::vector<ProcessSample>& after,
                double seconds) {
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("%s\n", title);
    std::printf("  %-22s %8s %10s %10s %12s\n", "process", "pid", "PSS MiB", "CPU s", "% of a core");
    long total_pss = 0, total_ticks = 0;
    for (const ProcessSample& now : after) {
        long start = 0;
        for (const ProcessSample& then : before)
            if (then.pid == now.pid) start = then.cpu_ticks;
        const long used = now.cpu_ticks - start;
        total_pss += now.pss_kib;
        total_ticks += used;
        if (seconds > 0) {
            std::printf("  %-22s %8d %10.1f %10.2f %11.2f%%\n", now.name.c_str(), now.pid, now.pss_kib / 1024.0,
                        used / ticks, 100.0 * used / ticks / seconds);
        } else {
            std::printf("  %-22s %8d %10.1f\n", now.name.c_str(), now.pid, now.pss_kib / 1024.0);
        }
    }
    if (seconds > 0) {
        std::printf("  %-22s %8zu %10.1f %10.2f %11.2f%%\n", "all processes", after.size(), total_pss / 1024.0,
                    total_ticks / ticks, 100.0 * total_ticks / ticks / seconds);
    } else {
        std::printf("  %-22s %8zu %10.1f\n", "all processes", after.size(), total_pss / 1024.0);
    }
}

// ---- the program's window ------------------------------------------------------------------

// Watches the root window for maps, so a mapped window is seen when the server tells, without
// polling on a timer; closes it as a window manager would.
class WindowWatch {
public:
    explicit WindowWatch(const std::string& display) : display_(XOpenDisplay(display.c_str())), closer_(display) {
        if (display_ == nullptr) return;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~WindowWatch() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    bool ok() const { return display_ != nullptr; }
    int fd() const { return ConnectionNumber(display_); }

    // Handles what the server sent; the window titled `title` once one has been mapped.
    std::optional<Window> mapped(const std::string& title) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && titled(event.xmap.window, title)) return event.xmap.window;
        }
        return std::nullopt;
    }

    void request_close(Window window) { closer_.request_close(window); }

    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

private:
    bool titled(Window window, const std::string& title) {
        char* name = nullptr;
        if (XFetchName(display_, window, &name) == 0 || name == nullptr) return false;
        const bool same = title == name;
        XFree(name);
        return same;
    }

    Display* display_ = nullptr;
    vantrel::test::XConnection closer_;
};

struct Started {
    ChildProcess program;
    Window window = 0;
    double window_ms = 0;
    double push_ms = 0;
};

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Starts the program and waits, on the X connection and the program's output at once, until its
// window is mapped and its first push has been applied.
std::optional<Started> start_program(const ChildOptions& options, WindowWatch& watch) {
    const auto start = Clock::now();
    auto program = ChildProcess::spawn({VANTREL_PROGRAM}, options);
    if (!program) return std::nullopt;
    std::optional<Window> window;
    std::optional<double> window_ms, push_ms;
    while ((!window_ms || !push_ms) && ms_since(start) < 30000) {
        pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {program->stdout_fd(), POLLIN, 0}};
        poll(fds, 2, 100);
        if (!window_ms && (window = watch.mapped(window_title))) window_ms = ms_since(start);
        while (auto line = program->read_line(0ms)) {
            if (!push_ms && line->starts_with(first_push_line)) push_ms = ms_since(start);
        }
    }
    if (!window_ms || !push_ms) {
        program->stop();
        return std::nullopt;
    }
    return Started{std::move(*program), *window, *window_ms, *push_ms};
}

void close_program(Started& started, WindowWatch& watch) {
    watch.request_close(started.window);
    if (!started.program.wait(10s)) started.program.stop();
}

// Takes a copy, so the caller's order survives the sort. Five values give values[2]; four give the
// mean of values[1] and values[2]. The list must not be empty, which main ensures by doing at
// least one run.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string make_folder() {
    char folder[] = "/tmp/vantrel-bench-XXXXXX";
    return mkdtemp(folder) != nullptr ? folder : "";
}

ChildOptions program_options(const std::string& display, const std::string& home, const Options& options) {
    ChildOptions child;
    child.pipe_stdout = true;
    child.quiet_stderr = true;
    child.environment = {"DISPLAY=" + display, "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                         "XDG_CACHE_HOME=" + home + "/cache", "XDG_CONFIG_HOME=" + home + "/config",
                         "NO_AT_BRIDGE=1"};
    child.environment.insert(child.environment.end(), options.environment.begin(), options.environment.end());
    return child;
}

bool measure_start_up(const Options& options, const std::string& display, WindowWatch& watch) {
    const std::string home = make_folder();
    if (home.empty()) return false;
    std::vector<double> to_window, to_push;
    for (int run = 0; run < options.runs; ++run) {
        auto started = start_program(program_options(display, home, options), watch);
        if (!started) {
            std::fprintf(stderr, "startup_bench: run %d did not start in time\n", run + 1);
            return false;
        }
        to_window.push_back(started->window_ms);
        to_push.push_back(started->push_ms);
        std::printf("run %d: window mapped %.0f ms, first push applied %.0f ms\n", run + 1, started->window_ms,
                    started->push_ms);
        close_program(*started, watch);
    }
    std::printf("start to window mapped:      median %.0f ms of %d\n", median(to_window), options.runs);
    std::printf("start to first push applied: median %.0f ms of %d\n\n", median(to_push), options.runs);
    fs::remove_all(home);
    return true;
}

// The private X server this bench started: what it does to draw the program's window is part
// of what the window costs.
pid_t x_server_pid() {
    for (const pid_t pid : process_tree(getpid()))
        if (pid != getpid() && process_name(pid) == "Xvfb") return pid;
    return 0;
}

long cpu_ticks_of(pid_t pid) {
    const auto fields = stat_fields(pid);
    return fields.size() < 13 ? 0 : std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

// CPU over `seconds` with the focus where it is now, the X server's share added below, held
// against `goal_percent` of a core when one is given.
void measure_idle(const char* title, pid_t program, int seconds, double goal_percent = 0) {
    const pid_t x_server = x_server_pid();
    const auto before = sample(program);
    const long x_before = cpu_ticks_of(x_server);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = ms_since(start) / 1000.0;
    const auto after = sample(program);
    const long x_used = cpu_ticks_of(x_server) - x_before;
    print_cost(title, before, after, elapsed);
    long program_used = 0;
    for (const ProcessSample& now : after) {
        long then = 0;
        for (const ProcessSample& earlier : before)
            if (earlier.pid == now.pid) then = earlier.cpu_ticks;
        program_used += now.cpu_ticks - then;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("  %-22s %8d %10s %10.2f %11.2f%%\n", "X server", x_server, "", x_used / ticks,
                100.0 * x_used / ticks / elapsed);
    const double percent = 100.0 * (program_used + x_used) / ticks / elapsed;
    std::printf("  %-22s %8s %10s %10.2f %11.2f%%\n", "program + X server", "", "", (program_used + x_used) / ticks,
                percent);
    if (goal_percent > 0)
        std::printf("  goal: program + X server under %.0f%% of a core (%s)\n", goal_percent,
                    percent < goal_percent ? "met" : "missed");
    std::printf("\n");
}

bool measure_idle_and_expansions(const Options& options, const std::string& display, WindowWatch& watch) {
    std::string error;
    auto text_view = TextViewApp::start(&error);
    auto typist = Typist::connect();
    if (!text_view || !typist) {
        std::fprintf(stderr, "startup_bench: no text view or typist: %s\n", error.c_str());
        return false;
    }
    const std::string home = make_folder();
    if (home.empty()) return false;
    auto started = start_program(program_options(display, home, options), watch);
    if (!started) {
        std::fprintf(stderr, "startup_bench: the program did not start in time\n");
        return false;
    }
    std::this_thread::sleep_for(3s);  // page painted, pushes done, caches warm

    const std::string seconds = std::to_string(options.idle_seconds) + " s";
    if (!text_view->focus() || !vantrel::test::wait_for_input_focus(display, "text view fixture", 10s)) {
        std::fprintf(stderr, "startup_bench: the text view did not get the focus\n");
        return false;
    }
    measure_idle(("idle, focus in another application's text view, over " + seconds).c_str(),
                 started->program.pid(), options.idle_seconds);
    watch.focus(started->window);
    if (!vantrel::test::wait_for_input_focus(display, window_title, 10s)) {
        std::fprintf(stderr, "startup_bench: the program's window did not get the focus\n");
        return false;
    }
    // The pulse of the empty state is all that changes on this screen.
    measure_idle(("idle, focus in the program's window, on the empty state, over " + seconds).c_str(), started->program.pid(),
                 options.idle_seconds, 10);

    if (!text_view->focus() || !vantrel::test::wait_for_input_focus(display, "text view fixture", 10s)) return false;
    std::string expected = text_view->text().value_or("");
    for (int i = 0; i < options.expansions; ++i) {
        expected += email_expansion;
        if (!typist->type("/email") || !typist->tap(XKB_KEY_space)) return false;
        const std::string shown = text_view->wait_for_text(expected, 10s);
        // The paste run lets go of Ctrl a little after the text shows; typing on before that
        // would type shortcuts.
        if (shown != expected || !vantrel::test::wait_for_all_keys_up(display, 10s)) {
            std::fprintf(stderr, "startup_bench: expansion %d did not show in the text view; it shows:\n%s\n", i + 1,
                         shown.c_str());
            return false;
        }
    }
    std::this_thread::sleep_for(2s);  // the last clipboard restore is done
    print_cost(("after " + std::to_string(options.expansions) + " expansions").c_str(), {}, sample(started->program.pid()),
               0);
    close_program(*started, watch);
    fs::remove_all(home);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: startup_bench [--runs N] [--idle-seconds S] [--expansions N] [--env NAME=VALUE]...\n");
        return 2;
    }
    std::string error;
    auto xvfb = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    if (!xvfb) {
        std::fprintf(stderr, "startup_bench: no X server: %s\n", error.c_str());
        return 1;
    }
    // The text view and the typist find the server through DISPLAY.
    xvfb->export_display();
    WindowWatch watch(xvfb->display());
    if (!watch.ok()) return 1;
    for (const std::string& entry : options->environment) std::printf("program environment: %s\n", entry.c_str());
    if (!measure_start_up(*options, xvfb->display(), watch)) return 1;
    if (!measure_idle_and_expansions(*options, xvfb->display(), watch)) return 1;
    return 0;
}
