#pragma once
// The two console streams of a backend, each a LineWriter over the backend's own output.
#include <chrono>
#include <string_view>

#include "platform/common/line_writer.h"
#include "platform/console.h"

namespace vantrel::platform {

// How long a fatal message waits for itself and the lines before it to be out, and how long the
// program's normal end waits for what is left.
inline constexpr auto console_fatal_wait = std::chrono::milliseconds(1000);
inline constexpr auto console_end_wait = std::chrono::milliseconds(500);

struct ConsoleStreams {
    ConsoleStreams(LineWriter::Sink out_sink, LineWriter::Sink err_sink)
        : out(std::move(out_sink), console_backlog_bytes), err(std::move(err_sink), console_backlog_bytes) {}
    LineWriter out;
    LineWriter err;
};

// Waits for both streams, with one deadline.
void flush_console(ConsoleStreams& streams, std::chrono::milliseconds limit);

// write_stderr_line: queue, then wait for it and the standard output's earlier lines.
void write_fatal_line(ConsoleStreams& streams, std::string_view line);

}  // namespace vantrel::platform
