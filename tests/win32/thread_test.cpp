// Threads: detached and named ones, the stack size asked for, and both kinds of fatal failure
// (checked in a child process, with the console lines it writes).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/thread.h"
#include "check.h"

using namespace vantrel::platform;
using vantrel::Result;
using vantrel::win32_test::run_case;

namespace {

// Sets its flag when destroyed: shows that a thread's stack was unwound.
struct DestructionFlag {
    // A reference to the test's own flag, which has to outlive the thread that holds this object.
    std::atomic<bool>& destroyed;
    ~DestructionFlag() { destroyed = true; }
};

using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The function is looked up at run time, so the program still starts on a Windows without it.
// Failures come back as bracketed texts, which can never equal the expected thread name, so the
// caller's check fails with no extra error path.
std::wstring this_thread_description() {
    const auto get_description = reinterpret_cast<GetThreadDescriptionCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) return L"(not available)";
    PWSTR description = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &description))) return L"(failed)";
    std::wstring text(description);
    // The system allocated the description and the caller has to free it, so it is copied into
    // `text` first.
    LocalFree(description);
    return text;
}

// What a child run of this program left behind.
struct ChildRun {
    DWORD exit_code = 0;
    std::string out;
    std::string err;
};

// A temporary file that a child process can write to as its standard output or error, deleted at
// the end of the scope. It is not copyable, because two copies would close the same handle and
// delete the same file.
struct TempFile {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;

    explicit TempFile(const char* prefix) {
        char folder[MAX_PATH];
        char name[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // With 0 as its number this call picks an unused name and creates the file; CREATE_ALWAYS
        // below then opens that file again with a handle that can be inherited.
        GetTempFileNameA(folder, prefix, 0, name);
        path = name;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // Closed before the delete: the file was opened without FILE_SHARE_DELETE, so deleting it
        // through another open would fail.
        CloseHandle(handle);
        DeleteFileA(path.c_str());
    }

    std::string contents() const {
        std::string bytes;
        // The child's inherited handle shares its file position with this one, so after the
        // child's writes the position is at the end. Without the rewind nothing would be read.
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
        return bytes;
    }
};

// Starts this same program with `mode` as its argument, which sends main() to child_main(). The
// path is quoted because it may contain spaces.
ChildRun run_child(const char* mode) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command = std::string("\"") + program + "\" " + mode;
    TempFile out("out");
    TempFile err("err");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.handle;
    startup.hStdError = err.handle;
    PROCESS_INFORMATION process{};
    ChildRun run;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // Cannot be mistaken for the expected code 101, so a child that did not start fails the
        // case.
        run.exit_code = 0xFFFFFFFF;
        return run;
    }
    // If the child is still running after 60 seconds, the code read next is STILL_ACTIVE (259),
    // which also fails the check for 101.
    WaitForSingleObject(process.hProcess, 60'000);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out = out.contents();
    run.err = err.contents();
    return run;
}

// The return values 2, 3 and 4 are reached only when the expected failure did not end the process.
// All differ from 101, so the parent sees the mistake.
int child_main(const std::string& mode) {
    if (mode == "fatal-on-main") {
        // The literal is split because a hex escape takes every hex digit after it: unsplit,
        // `\xad` would swallow the `da` too. The bytes C3 AD are í in UTF-8.
        write_stdout_line("sa\xc3\xad" "da");
        fatal("fatal on the main thread");
    }
    if (mode == "fatal-exit-on-worker") {
        write_stdout_line("before");
        if (!spawn_detached([] { fatal_exit("fatal on a worker"); }).ok()) return 2;
        Sleep(30'000);  // the worker's failure ends the process long before
        return 3;
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return child_main(argv[1]);

    run_case("a detached thread runs its body on a thread of its own", [] {
        std::promise<DWORD> ran_on;
        std::future<DWORD> thread_id = ran_on.get_future();
        CHECK(spawn_detached([&] { ran_on.set_value(GetCurrentThreadId()); }).ok());
        CHECK(thread_id.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        if (thread_id.valid()) CHECK(thread_id.get() != GetCurrentThreadId());
    });

    run_case("a named thread has its name and at least the stack it asked for", [] {
        constexpr std::size_t eight_mib = 8u << 20;
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        std::wstring name;
        Result<JoinableThread, SystemError> thread = spawn_named("vantrel-context", eight_mib, [&] {
            GetCurrentThreadStackLimits(&low, &high);
            name = this_thread_description();
        });
        CHECK(thread.ok());
        if (!thread) return;
        CHECK(thread.value().join());
        CHECK(high - low >= eight_mib);
        CHECK(name == L"vantrel-context");
    });

    run_case("fatal on a named thread ends that thread, unwound, and its join reports it", [] {
        std::atomic<bool> destroyed = false;
        std::atomic<bool> went_on = false;
        Result<JoinableThread, SystemError> thread = spawn_named("fatal", 0, [&] {
            DestructionFlag flag{destroyed};
            fatal("expected: fatal on a named thread");
            went_on = true;
        });
        CHECK(thread.ok());
        if (!thread) return;
        CHECK(!thread.value().join());
        CHECK(destroyed);
        CHECK(!went_on);
    });

    run_case("fatal on a detached thread ends only that thread", [] {
        std::atomic<bool> destroyed = false;
        std::promise<void> ended;
        std::future<void> thread_ended = ended.get_future();
        CHECK(spawn_detached([&] {
                  struct Signal {
                      std::promise<void>& ended;
                      ~Signal() { ended.set_value(); }
                  } signal{ended};
                  DestructionFlag flag{destroyed};
                  fatal("expected: fatal on a detached thread");
              }).ok());
        CHECK(thread_ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        CHECK(destroyed);
    });

    struct ChildCase {
        const char* mode;
        std::string out;
        std::string err;
    };
    const std::vector<ChildCase> child_cases = {
        {"fatal-on-main", "sa\xc3\xad" "da\n", "fatal on the main thread\n"},
        {"fatal-exit-on-worker", "before\n", "fatal on a worker\n"},
    };
    for (const ChildCase& c : child_cases) {
        run_case((std::string("the whole program ends with code 101: ") + c.mode).c_str(), [&] {
            const ChildRun run = run_child(c.mode);
            CHECK_EQ(static_cast<unsigned long>(run.exit_code), 101ul);
            CHECK_EQ(run.out, c.out);
            CHECK_EQ(run.err, c.err);
        });
    }
    run_case("a standard output that nobody reads holds up no writer", [] {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        CHECK(CreatePipe(&read_end, &write_end, nullptr, 4096));
        if (read_end == nullptr) return;
        const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, write_end);

        // Far beyond the pipe and the backlog. A write that waited for the output would never
        // let this future become ready.
        constexpr int lines = 40'000;
        std::future<void> writes = std::async(std::launch::async, [] {
            char line[64];
            for (int i = 0; i < lines; ++i) {
                std::snprintf(line, sizeof line, "line %06d of the console lines, while nobody reads", i);
                write_stdout_line(line);
            }
        });
        CHECK(writes.wait_for(std::chrono::seconds(60)) == std::future_status::ready);

        // Read at last: what was kept drains, and a line written after that comes out last.
        std::string text;
        std::future<void> reader = std::async(std::launch::async, [&] {
            char buffer[65536];
            DWORD got = 0;
            while (!text.ends_with("last\n") && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                text.append(buffer, got);
            }
        });
        // Dropped while the backlog is still full, so written again until one gets through.
        while (reader.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) write_stdout_line("last");
        SetStdHandle(STD_OUTPUT_HANDLE, saved);
        CloseHandle(write_end);
        CloseHandle(read_end);

        int previous = -1;
        int count = 0;
        bool in_order = true;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            int number = -1;
            if (std::sscanf(text.c_str() + at, "line %d", &number) == 1) {
                in_order = in_order && number > previous && end - at == 52;
                previous = number;
                ++count;
            }
            at = end + 1;
        }
        CHECK(in_order);
        CHECK(text.starts_with("line 000000 "));
        CHECK(text.ends_with("last\n"));
        CHECK(count < lines);
        CHECK(count >= static_cast<int>(console_backlog_bytes / 53));
    });
    return vantrel::win32_test::exit_code();
}
