// Starts the program five times under a private X server and prints, as medians, the time from
// start to its window being shown and to the page's first push being applied by the engine
// (its console line), then the resident memory of every process of the program once idle.
//
//   startup_bench [runs]
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vantrel::test::ChildOptions;
using vantrel::test::ChildProcess;
using vantrel::test::XConnection;
using vantrel::test::XvfbServer;

// One process as its /proc status file describes it. The memory stays 0 when the file has no VmRSS
// line, as for kernel threads.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
    long rss_kib = 0;
};

// Returns nothing when the status file cannot be opened, which is normal for a process that ended
// after /proc was listed.
std::optional<ProcessInfo> read_process(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        // Extraction skips the tab after the key and stops at the next whitespace, so a process
        // name containing a space keeps its first word, and the "kB" after the memory figure is
        // left unread.
        fields >> key;
        if (key == "Name:") fields >> info.name;
        if (key == "PPid:") fields >> info.parent;
        if (key == "VmRSS:") fields >> info.rss_kib;
    }
    return info;
}

// The program and every process below it (WebKit's web and network processes).
std::vector<ProcessInfo> process_tree(pid_t root) {
    // All processes are read first and the parent links are followed afterwards in this map, so
    // the walk does not go back to /proc while processes come and go.
    std::map<pid_t, ProcessInfo> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Process folders have purely numeric names. This drops entries such as "self" and
        // "meminfo", on which std::stoi would throw.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (auto info = read_process(std::stoi(name))) all[info->pid] = *info;
    }
    std::vector<ProcessInfo> tree;
    // Pids still to visit, used as a stack. A process has one parent, so it is pushed once, when
    // that parent is visited. If the root is gone and has no children left, the result is empty.
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        if (auto it = all.find(pid); it != all.end()) tree.push_back(it->second);
        for (const auto& [child, info] : all)
            if (info.parent == pid) pending.push_back(child);
    }
    return tree;
}

// Takes a copy, so the caller's order survives the sort. Five values give values[2]; four give the
// mean of values[1] and values[2]. The list must not be empty, which main ensures by doing at
// least one run.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for text that is not a number, so both "abc" and "0" end up as one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string error;
    auto xvfb = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    if (!xvfb) {
        std::fprintf(stderr, "startup_bench: no X server: %s\n", error.c_str());
        return 1;
    }
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/vantrel-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string home = folder;
    ChildOptions options;
    options.pipe_stdout = true;
    options.quiet_stderr = true;
    // Points the program's home, data and cache at the temporary folder, away from the user's own.
    // All runs share it, so a later run starts with whatever an earlier one stored there.
    options.environment = {"DISPLAY=" + xvfb->display(), "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                           "XDG_CACHE_HOME=" + home + "/cache", "NO_AT_BRIDGE=1"};
    XConnection x(xvfb->display());

    std::vector<double> to_window, to_push;
    std::vector<ProcessInfo> idle;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        auto program = ChildProcess::spawn({VANTREL_PROGRAM}, options);
        if (!program) return 1;
        // The window appears while the page loads; poll for both.
        std::optional<double> window_ms, push_ms;
        std::optional<Window> window;
        // Gives up after 30 seconds. The short waits of 1 ms and 2 ms take turns, so waiting for
        // one event delays noticing the other by only a few milliseconds, little against the times
        // measured.
        while ((!window_ms || !push_ms) && ms_since(start) < 30000) {
            if (!window_ms && (window = x.wait_for_window("Vantrel", 1ms))) window_ms = ms_since(start);
            if (!push_ms) {
                // Lines with another beginning are read and dropped. The prefix has to match the
                // text the program prints, or the run ends in the timeout below.
                if (auto line = program->read_line(2ms); line && line->starts_with("Snippets atualizados")) {
                    push_ms = ms_since(start);
                }
            }
        }
        if (!window_ms || !push_ms) {
            std::fprintf(stderr, "startup_bench: run %d did not start in time\n", run + 1);
            return 1;
        }
        to_window.push_back(*window_ms);
        to_push.push_back(*push_ms);
        std::printf("run %d: window shown %.0f ms, first push applied %.0f ms\n", run + 1, *window_ms, *push_ms);
        // Memory is sampled in the last run only, and before the close request, while the
        // processes still exist.
        if (run == runs - 1) {
            std::this_thread::sleep_for(3s);  // idle: page painted, pushes done
            idle = process_tree(program->pid());
        }
        // Asks the window to close and allows 10 seconds for the exit before stopping the program,
        // so that one run is over before the next is timed.
        x.request_close(*window);
        if (!program->wait(10s)) program->stop();
    }

    std::printf("start to window shown:       median %.0f ms of %d\n", median(to_window), runs);
    std::printf("start to first push applied: median %.0f ms of %d (goal: under 1000 ms)\n", median(to_push), runs);
    long total = 0;
    for (const ProcessInfo& p : idle) {
        // The kernel reports units of 1024 bytes, so 51200 prints as 50.0.
        std::printf("RSS idle: %-24s pid %-7d %7.1f MB\n", p.name.c_str(), p.pid, p.rss_kib / 1024.0);
        total += p.rss_kib;
    }
    std::printf("RSS idle: all %zu processes %.1f MB\n", idle.size(), total / 1024.0);
    // Comes after the last run has ended, when the program no longer uses the folder.
    std::filesystem::remove_all(home);
    return 0;
}
