// Threads on CreateThread, and the two ways of failing fatally.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/thread.h"
#include "platform/win32/detail/utf16.h"

namespace vantrel::platform {
namespace {

// Thrown by fatal() on a thread of ours and caught at the bottom of its body, so the thread
// ends with its stack unwound: what it owns is freed and the locks it holds are released.
struct ThreadEndedFatally {};

thread_local bool on_thread_of_ours = false;

SystemError last_system_error() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message(text != nullptr ? text : "", length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return SystemError{static_cast<int>(code), std::move(message)};
}

// What a thread's body shares with its JoinableThread (the thread may outlive a detached one).
struct ThreadStart {
    std::function<void()> body;
    std::wstring name;  // empty: unnamed
    bool ended_fatally = false;
};

using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Present from Windows 10 1607 on; looked up so the program still starts on older systems.
void name_this_thread(const std::wstring& name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto set_description =
        reinterpret_cast<SetThreadDescriptionCall>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description != nullptr) set_description(GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_entry(void* parameter) {
    const std::unique_ptr<std::shared_ptr<ThreadStart>> owned(static_cast<std::shared_ptr<ThreadStart>*>(parameter));
    ThreadStart& start = **owned;
    on_thread_of_ours = true;
    if (!start.name.empty()) name_this_thread(start.name);
    try {
        start.body();
    } catch (const ThreadEndedFatally&) {
        start.ended_fatally = true;
    }
    return 0;
}

Result<HANDLE, SystemError> create_thread(std::shared_ptr<ThreadStart> start, std::size_t stack_size) {
    auto* parameter = new std::shared_ptr<ThreadStart>(std::move(start));
    const DWORD flags = stack_size != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    const HANDLE handle = CreateThread(nullptr, stack_size, thread_entry, parameter, flags, nullptr);
    if (handle == nullptr) {
        SystemError error = last_system_error();
        delete parameter;
        return Err{std::move(error)};
    }
    return handle;
}

}  // namespace

struct JoinableThread::State {
    HANDLE handle = nullptr;
    std::shared_ptr<ThreadStart> start;

    ~State() {
        if (handle != nullptr) CloseHandle(handle);  // never joined: the thread goes on detached
    }
};

JoinableThread::JoinableThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
JoinableThread& JoinableThread::operator=(JoinableThread&&) noexcept = default;
JoinableThread::~JoinableThread() = default;

bool JoinableThread::join() {
    if (!state_ || state_->handle == nullptr) return false;
    WaitForSingleObject(state_->handle, INFINITE);
    CloseHandle(state_->handle);
    state_->handle = nullptr;
    return !state_->start->ended_fatally;
}

Result<Ok, SystemError> spawn_detached(std::function<void()> body) {
    auto start = std::make_shared<ThreadStart>();
    start->body = std::move(body);
    Result<HANDLE, SystemError> thread = create_thread(std::move(start), 0);
    if (!thread) return Err{std::move(thread.error())};
    CloseHandle(thread.value());
    return Ok{};
}

Result<JoinableThread, SystemError> spawn_named(std::string_view name, std::size_t stack_size,
                                                std::function<void()> body) {
    auto start = std::make_shared<ThreadStart>();
    start->body = std::move(body);
    start->name = win32::utf8_to_utf16(name);
    Result<HANDLE, SystemError> thread = create_thread(start, stack_size);
    if (!thread) return Err{std::move(thread.error())};
    auto state = std::make_unique<JoinableThread::State>();
    state->handle = thread.value();
    state->start = std::move(start);
    return JoinableThread(std::move(state));
}

void fatal(std::string_view message) {
    write_stderr_line(message);
    if (on_thread_of_ours) throw ThreadEndedFatally{};
    TerminateProcess(GetCurrentProcess(), 101);
    ExitProcess(101);  // not reached: TerminateProcess does not return for the own process
}

void fatal_exit(std::string_view message) {
    write_stderr_line(message);
    // At once: no other thread runs on and no exit handler can block on a lock they hold.
    TerminateProcess(GetCurrentProcess(), 101);
    ExitProcess(101);
}

}  // namespace vantrel::platform
