#include "platform/common/console_streams.h"

namespace vantrel::platform {

void flush_console(ConsoleStreams& streams, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    streams.out.flush(deadline);
    streams.err.flush(deadline);
}

void write_fatal_line(ConsoleStreams& streams, std::string_view line) {
    streams.err.write_line(line);
    flush_console(streams, console_fatal_wait);
}

}  // namespace vantrel::platform
