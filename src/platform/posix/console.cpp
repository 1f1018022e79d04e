#include "platform/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace vantrel::platform {

namespace {

// Writes all of `data` to `fd`, dropping it on any error. A reader that has gone raises SIGPIPE
// for the writing thread; it is blocked here and, if this write raised it, taken off again, so
// the process's own signal handling is never involved.
void write_dropping_errors(int fd, std::string_view data) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
    sigset_t pending;
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

    bool reader_gone = false;
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            reader_gone = errno == EPIPE;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }

    if (reader_gone && !already_pending) {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

void write_line(int fd, std::mutex& stream_lock, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    // Lines from different threads never interleave, even when a write is split.
    std::lock_guard lock(stream_lock);
    write_dropping_errors(fd, text);
}

}  // namespace

void write_stdout_line(std::string_view line) {
    static std::mutex lock;
    write_line(STDOUT_FILENO, lock, line);
}

void write_stderr_line(std::string_view line) {
    static std::mutex lock;
    write_line(STDERR_FILENO, lock, line);
}

}  // namespace vantrel::platform
