#include "platform/common/line_writer.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace vantrel::platform {

LineWriter::LineWriter(Sink sink, std::size_t backlog_limit_bytes)
    : sink_(std::move(sink)), backlog_limit_(backlog_limit_bytes) {}

void LineWriter::write_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');

    std::lock_guard lock(lock_);
    if (unwritten_bytes_ != 0 && unwritten_bytes_ + text.size() > backlog_limit_) {
        ++dropped_;
        return;
    }
    unwritten_bytes_ += text.size();
    queue_.push_back(std::move(text));
    ++accepted_;
    start_writer_if_needed();
    lines_queued_.notify_one();
}

void LineWriter::start_writer_if_needed() {
    if (writer_running_) return;
    try {
        // Detached and never stopped: it may be blocked in a write when the process ends.
        std::thread(&LineWriter::run_writer, this).detach();
        writer_running_ = true;
    } catch (const std::system_error&) {
        // No thread now: the lines wait in the backlog, and the next line tries again.
    }
}

void LineWriter::run_writer() {
    std::unique_lock lock(lock_);
    std::vector<std::string> batch;
    for (;;) {
        lines_queued_.wait(lock, [this] { return !queue_.empty(); });
        batch.swap(queue_);
        lock.unlock();
        sink_(batch);
        std::size_t bytes = 0;
        for (const std::string& line : batch) bytes += line.size();
        lock.lock();
        unwritten_bytes_ -= bytes;
        written_ += batch.size();
        batch.clear();
        lines_written_.notify_all();
    }
}

bool LineWriter::flush(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(lock_);
    const std::uint64_t target = accepted_;
    return lines_written_.wait_until(lock, deadline, [&] { return written_ >= target; });
}

std::uint64_t LineWriter::dropped_lines() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) text += line;
    return text;
}

void LineWriter::before_fork() { lock_.lock(); }

void LineWriter::after_fork_in_parent() { lock_.unlock(); }

void LineWriter::after_fork_in_child() {
    // What the parent's writer had taken but not yet written is the parent's to write. Its
    // thread is not in the child, yet it may be counted as waiting: the conditions start anew
    // (not destroyed, which would wait for that waiter).
    new (&lines_queued_) std::condition_variable();
    new (&lines_written_) std::condition_variable();
    writer_running_ = false;
    queue_.clear();
    unwritten_bytes_ = 0;
    written_ = accepted_;
    lock_.unlock();
}

}  // namespace vantrel::platform
