// Console lines: each stream's writer thread writes straight to the standard handle, bypassing
// any stream buffer; a missing or broken handle only drops the lines.
#include <windows.h>

#include <string>

#include "platform/common/console_streams.h"
#include "platform/console.h"
#include "platform/process.h"

namespace vantrel::platform {
namespace {

void write_all(DWORD which, const std::string& text) {
    // Looked up for every write: the handle may be set after the first line.
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const char* next = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, left, &written, nullptr) || written == 0) return;
        next += written;
        left -= written;
    }
}

LineWriter::Sink sink_for(DWORD which) {
    return [which](const std::vector<std::string>& lines) {
        write_all(which, joined_lines(lines));
    };
}

ConsoleStreams& streams() {
    // Never destroyed: detached threads write lines until the process ends.
    static ConsoleStreams* made = [] {
        auto* made = new ConsoleStreams(sink_for(STD_OUTPUT_HANDLE), sink_for(STD_ERROR_HANDLE));
        at_program_end([] { flush_console(streams(), console_end_wait); });
        return made;
    }();
    return *made;
}

}  // namespace

void write_stdout_line(std::string_view line) { streams().out.write_line(line); }

void write_stderr_line(std::string_view line) { write_fatal_line(streams(), line); }

}  // namespace vantrel::platform
