#pragma once
// Console lines handed to a writer thread of their own. Whoever writes a line (the key callback
// inside the system's keyboard hook, an update holding the trigger table's write lock) only
// queues it; a standard output that blocks (a pipe nobody reads, a terminal paused with Ctrl+S)
// holds up the writer thread and nobody else. Lines leave in the order they were queued; while
// the output stays blocked and the backlog is full, new lines are dropped rather than waited for.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

class LineWriter {
public:
    // Writes each line (each ends with its line feed) to the output, in order. It may block for
    // as long as the output does, and drops what the output refuses.
    using Sink = std::function<void(const std::vector<std::string>& lines)>;

    LineWriter(Sink sink, std::size_t backlog_limit_bytes);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Queues `line` and a line feed, and returns without waiting for the output. Dropped when
    // lines not yet written (the one being written included) would then hold more than the
    // backlog limit; a line is always taken when nothing is waiting.
    void write_line(std::string_view line);

    // Waits until every line queued before the call has been written, or until `deadline`.
    // True when they have been.
    bool flush(std::chrono::steady_clock::time_point deadline);

    std::uint64_t dropped_lines() const;

    // Around a fork: the child has no writer thread, so it starts its own on its first line.
    void before_fork();
    void after_fork_in_parent();
    void after_fork_in_child();

private:
    void start_writer_if_needed();  // with lock_ held
    void run_writer();

    const Sink sink_;
    const std::size_t backlog_limit_;
    mutable std::mutex lock_;
    std::condition_variable lines_queued_;
    std::condition_variable lines_written_;
    std::vector<std::string> queue_;
    std::size_t unwritten_bytes_ = 0;  // queued and being written
    std::uint64_t accepted_ = 0;       // lines queued so far
    std::uint64_t written_ = 0;        // of those, lines the sink has had
    std::uint64_t dropped_ = 0;
    bool writer_running_ = false;
};

// The lines of one batch as one text, for a sink that writes them in one piece.
std::string joined_lines(const std::vector<std::string>& lines);

}  // namespace vantrel::platform
