#pragma once
// Diagnostic lines. Writing never fails the caller and never waits for the output: each stream
// has a writer thread of its own, which takes the lines in the order they were written. An
// output that blocks (a pipe nobody reads, a paused terminal) holds up only that thread; while
// it stays blocked, lines beyond a backlog are dropped. A closed standard output or a pipe whose
// reader has gone drops the lines (no signal ends the program). At the program's normal end the
// writer is given a moment to write what is left.
#include <cstddef>
#include <string_view>

namespace vantrel::platform {

// The bytes of lines not yet written that one stream holds for a blocked output.
inline constexpr std::size_t console_backlog_bytes = std::size_t{1} << 20;

// Queues `line` and one line feed for the standard output, written in one piece.
void write_stdout_line(std::string_view line);

// Queues `line` and one line feed for the standard error, then waits a little (at most about a
// second) until it, and the standard output's earlier lines, are out: its lines are the fatal
// messages, after which the program or the thread ends.
void write_stderr_line(std::string_view line);

}  // namespace vantrel::platform
