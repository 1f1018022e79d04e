#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/console_streams.h"
#include "platform/console.h"
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/process.h"

namespace vantrel::platform {

namespace {

// What reached the fake output, and whether that output takes lines at the moment.
struct FakeOutput {
    std::mutex lock;
    std::condition_variable unblocked;
    bool blocked = false;
    std::vector<std::string> stdout_lines;
    std::vector<std::string> stderr_lines;
};

FakeOutput& output() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* made = new FakeOutput();
    return *made;
}

// Takes the lines as a blocked pipe would: not at all until it is unblocked.
LineWriter::Sink sink_into(std::vector<std::string> FakeOutput::*lines) {
    return [lines](const std::vector<std::string>& batch) {
        FakeOutput& out = output();
        std::unique_lock lock(out.lock);
        out.unblocked.wait(lock, [&] { return !out.blocked; });
        for (const std::string& line : batch) (out.*lines).emplace_back(line, 0, line.size() - 1);
    };
}

ConsoleStreams& streams() {
    static ConsoleStreams* made = [] {
        auto* made = new ConsoleStreams(sink_into(&FakeOutput::stdout_lines), sink_into(&FakeOutput::stderr_lines));
        at_program_end([] { flush_console(streams(), console_end_wait); });
        return made;
    }();
    return *made;
}

bool output_blocked() {
    std::lock_guard lock(output().lock);
    return output().blocked;
}

// Lines written before the call, as the output holds them once they have arrived (at once,
// while it is blocked).
std::vector<std::string> arrived(std::vector<std::string> FakeOutput::*lines) {
    if (!output_blocked()) flush_console(streams(), std::chrono::seconds(10));
    std::lock_guard lock(output().lock);
    return output().*lines;
}

}  // namespace

void write_stdout_line(std::string_view line) { streams().out.write_line(line); }

void write_stderr_line(std::string_view line) { write_fatal_line(streams(), line); }

namespace fake {

std::vector<std::string> stdout_lines() { return arrived(&FakeOutput::stdout_lines); }

std::vector<std::string> stderr_lines() { return arrived(&FakeOutput::stderr_lines); }

void block_console_output(bool blocked) {
    std::lock_guard lock(output().lock);
    output().blocked = blocked;
    output().unblocked.notify_all();
}

std::uint64_t console_lines_dropped() { return streams().out.dropped_lines() + streams().err.dropped_lines(); }

namespace detail {
void clear_console() {
    block_console_output(false);
    flush_console(streams(), std::chrono::seconds(10));
    std::lock_guard lock(output().lock);
    output().stdout_lines.clear();
    output().stderr_lines.clear();
}
}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
