#include "platform/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/common/console_streams.h"
#include "platform/process.h"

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

LineWriter::Sink sink_for(int fd) {
    return [fd](const std::vector<std::string>& lines) {
        // One write for all the lines waiting; lines never interleave, there is one writer.
        write_dropping_errors(fd, joined_lines(lines));
    };
}

ConsoleStreams& streams();

void before_fork() {
    streams().out.before_fork();
    streams().err.before_fork();
}
void after_fork_in_parent() {
    streams().err.after_fork_in_parent();
    streams().out.after_fork_in_parent();
}
void after_fork_in_child() {
    streams().err.after_fork_in_child();
    streams().out.after_fork_in_child();
}

ConsoleStreams& streams() {
    // Never destroyed: detached threads write lines until the process ends.
    static ConsoleStreams* made = [] {
        auto* made = new ConsoleStreams(sink_for(STDOUT_FILENO), sink_for(STDERR_FILENO));
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
        at_program_end([] { flush_console(streams(), console_end_wait); });
        return made;
    }();
    return *made;
}

}  // namespace

void write_stdout_line(std::string_view line) { streams().out.write_line(line); }

void write_stderr_line(std::string_view line) { write_fatal_line(streams(), line); }

}  // namespace vantrel::platform
