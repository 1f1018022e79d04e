/*
 * Collects console lines in memory, one list per stream, with a single lock over both. The write
 * functions append a copy of the line, without a line feed, and the functions in the fake
 * namespace hand back copies of the lists.
 */
#include <mutex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::platform {

namespace {

struct CapturedLines {
    std::mutex lock;
    std::vector<std::string> stdout_lines;
    std::vector<std::string> stderr_lines;
};

CapturedLines& captured() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* lines = new CapturedLines();
    return *lines;
}

}  // namespace

void write_stdout_line(std::string_view line) {
    std::lock_guard lock(captured().lock);
    captured().stdout_lines.emplace_back(line);
}

void write_stderr_line(std::string_view line) {
    std::lock_guard lock(captured().lock);
    captured().stderr_lines.emplace_back(line);
}

namespace fake {

std::vector<std::string> stdout_lines() {
    std::lock_guard lock(captured().lock);
    // The copy is complete before the guard releases the lock, so the caller can go through it
    // while other threads keep writing.
    return captured().stdout_lines;
}

std::vector<std::string> stderr_lines() {
    std::lock_guard lock(captured().lock);
    return captured().stderr_lines;
}

namespace detail {
void clear_console() {
    std::lock_guard lock(captured().lock);
    captured().stdout_lines.clear();
    captured().stderr_lines.clear();
}
}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
