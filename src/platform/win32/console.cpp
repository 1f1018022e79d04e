// Console lines: written straight to the standard handles, bypassing any stream buffer, so a
// line is out before a fatal exit and a missing or broken handle only drops it.
#include <windows.h>

#include <string>

#include "platform/console.h"

namespace vantrel::platform {
namespace {

void write_line(DWORD which, std::string_view line) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    const char* next = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, left, &written, nullptr) || written == 0) return;
        next += written;
        left -= written;
    }
}

}  // namespace

void write_stdout_line(std::string_view line) { write_line(STD_OUTPUT_HANDLE, line); }

void write_stderr_line(std::string_view line) { write_line(STD_ERROR_HANDLE, line); }

}  // namespace vantrel::platform
