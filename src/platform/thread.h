#pragma once
// Threads: detached workers, and a named joinable thread with its own stack size.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::platform {

// An operating-system error.
struct SystemError {
    int code = 0;
    std::string message;
};

// "SystemError { code: 11, message: \"Resource temporarily unavailable\" }"
std::string debug_form(const SystemError& error);

// Starts `body` on a new unnamed thread with the default stack size and detaches it.
Result<Ok, SystemError> spawn_detached(std::function<void()> body);

// A thread started with a name and a stack size; it must be joined once.
class JoinableThread {
public:
    struct State;
    explicit JoinableThread(std::unique_ptr<State> state);
    JoinableThread(JoinableThread&&) noexcept;
    JoinableThread& operator=(JoinableThread&&) noexcept;
    ~JoinableThread();

    // Waits for the thread to end. False when its body ended through a fatal failure.
    bool join();

private:
    std::unique_ptr<State> state_;
};

Result<JoinableThread, SystemError> spawn_named(std::string_view name, std::size_t stack_size,
                                                std::function<void()> body);

// A fatal failure: writes `message` and a line feed to the standard error, then ends the calling
// thread if it was started by spawn_detached or spawn_named (its join reports the failure), or
// else the whole program (exit code 101). Never returns.
[[noreturn]] void fatal(std::string_view message);

// A fatal failure of the whole program, whatever thread meets it (e.g. inside the key callback,
// where a failure cannot be passed on): writes `message` and a line feed to the standard error
// and ends the process with exit code 101.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace vantrel::platform
