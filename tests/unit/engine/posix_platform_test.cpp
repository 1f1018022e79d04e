// The POSIX threads, console lines and clock, and the backend-independent debug forms.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/thread.h"

namespace vantrel::platform {
namespace {

// Points one of the process's standard descriptors somewhere else for the life of the object.
class RedirectedFd {
public:
    // The duplicate in saved_ is taken before dup2 replaces fd; in the other order the original
    // destination would be lost. The caller still owns target and closes it.
    RedirectedFd(int fd, int target) : fd_(fd), saved_(dup(fd)) { dup2(target, fd); }
    ~RedirectedFd() {
        // Puts the original back first, then closes the duplicate, which is no longer needed once
        // fd refers to the same file again.
        dup2(saved_, fd_);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    RedirectedFd(const RedirectedFd&) = delete;
    RedirectedFd& operator=(const RedirectedFd&) = delete;

private:
    int fd_;
    int saved_;
};

// Collects what is written to the standard error.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), redirect_(STDERR_FILENO, fileno(file_)) {}
    ~StderrCapture() { std::fclose(file_); }
    std::string text() {
        std::string out;
        // The stream and the redirected descriptor share one file offset, so rewinding moves the
        // place where the next write would land. Call this once the writers have finished.
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
        return out;
    }

private:
    // Has to be declared before redirect_, whose initializer takes the descriptor of this file.
    std::FILE* file_;
    RedirectedFd redirect_;
};

// Tells stack unwinding apart from a thread that just stops: the flag turns true only if the
// destructor runs.
struct SetOnDestruction {
    bool* flag;
    ~SetOnDestruction() { *flag = true; }
};

TEST(PosixPlatformTest, DebugForms) {
    EXPECT_EQ(debug_form(SystemError{11, "Resource temporarily unavailable"}),
              "SystemError { code: 11, message: \"Resource temporarily unavailable\" }");
    // The quote, the backslash and the newline each come out as two characters, while a negative
    // code is written as it is.
    EXPECT_EQ(debug_form(SystemError{-1, "say \"no\"\\\n"}), "SystemError { code: -1, message: \"say \\\"no\\\"\\\\\\n\" }");
    EXPECT_EQ(debug_form(ListenError{"KeyboardHook", 1428}), "KeyboardHook(1428)");
    EXPECT_STREQ(to_string(ClipboardError::Occupied), "Occupied");
    EXPECT_STREQ(to_string(ClipboardError::Refused), "Refused");
}

TEST(PosixPlatformTest, NamedThreadGetsItsNameAndStack) {
    struct Seen {
        std::string name;
        std::size_t stack = 0;
    };
    auto observe = [](Seen& seen) {
        // The name is set right after the start; wait for it rather than race it.
        char name[32] = {};
        // Up to 1000 tries, 1 ms apart. A name without the expected prefix is the one the thread
        // started with, so it is cleared to keep the loop going. If the new name never comes, the
        // empty string fails the comparison later.
        for (int i = 0; i < 1000 && name[0] == '\0'; ++i) {
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string(name).rfind("vantrel", 0) != 0) {
                name[0] = '\0';
                usleep(1000);
            }
        }
        seen.name = name;
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &seen.stack);
        pthread_attr_destroy(&attributes);
    };
    Seen short_name, long_name;
    auto first = spawn_named("vantrel-ctx", 8 << 20, [&] { observe(short_name); });
    auto second = spawn_named("vantrel-context-thread", 1 << 20, [&] { observe(long_name); });
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // The threads write into short_name and long_name by reference, so both joins must come before
    // those are read.
    EXPECT_TRUE(first.value().join());
    EXPECT_TRUE(second.value().join());
    EXPECT_EQ(short_name.name, "vantrel-ctx");
    // At least, not exactly, 8 MiB, since the system may give a thread more stack than was asked
    // for.
    EXPECT_GE(short_name.stack, std::size_t{8} << 20);
    EXPECT_EQ(long_name.name, "vantrel-context");  // the system keeps 15 bytes
}

TEST(PosixPlatformTest, FatalOnAThreadEndsOnlyThatThreadAndUnwindsIt) {
    StderrCapture stderr_capture;
    bool unwound = false;
    bool went_on = false;
    auto thread = spawn_named("vantrel-fatal", 1 << 20, [&] {
        SetOnDestruction guard{&unwound};
        fatal("failed to spawn thread: test");
        went_on = true;
    });
    ASSERT_TRUE(thread.ok());
    // join() gives false for a thread that fatal() ended, where the threads above that ran to
    // their end gave true.
    EXPECT_FALSE(thread.value().join());
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(went_on);

    std::promise<void> ended;
    auto ended_future = ended.get_future();
    ASSERT_TRUE(spawn_detached([&ended] {
                    struct Signal {
                        std::promise<void>* ended;
                        // A detached thread cannot be joined, so this destructor reports its end
                        // while the stack unwinds. The text check after the wait also relies on
                        // fatal() writing its line before it unwinds.
                        ~Signal() { ended->set_value(); }
                    } signal{&ended};
                    fatal("detached fatal");
                }).ok());
    ended_future.wait();
    EXPECT_EQ(stderr_capture.text(), "failed to spawn thread: test\ndetached fatal\n");
}

TEST(PosixPlatformDeathTest, FatalOutsideAWorkerAndFatalExitEndTheProgram) {
    // In this style the child process runs the test binary afresh instead of going on from a bare
    // fork, which matters for statements that involve threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatal("unable to create thread with 8MiB stack: x"), testing::ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: x\n$");
    EXPECT_EXIT(
        {
            auto started = spawn_detached([] { fatal_exit("failed to spawn thread: from the hook"); });
            if (started.ok()) pause();
        },
        testing::ExitedWithCode(101), "^failed to spawn thread: from the hook\n$");
}

bool sigpipe_pending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
    sigset_t mask;
    // With a null new set the call changes nothing and only reads the calling thread's mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(PosixPlatformTest, ConsoleLinesAreWholeAndNeverEndTheProgram) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        // The inner scope puts standard output back before the checks, so that test messages do
        // not go into the pipe.
        RedirectedFd redirect(STDOUT_FILENO, fds[1]);
        write_stdout_line("Gatilho dinâmico detectado: /email");
    }
    char buffer[128] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    // A failed read returns -1, which becomes length 0 here instead of a huge unsigned length.
    EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "Gatilho dinâmico detectado: /email\n");

    // The reader has gone: the line is dropped, no SIGPIPE stays behind, the mask is as before.
    close(fds[0]);
    {
        // With the only read end closed, a write to the pipe fails with EPIPE and raises SIGPIPE,
        // which by default ends the process. The second line checks that writing still works the
        // same after the first failure.
        RedirectedFd redirect(STDOUT_FILENO, fds[1]);
        write_stdout_line("nobody reads this");
        write_stdout_line("nor this");
    }
    close(fds[1]);
    EXPECT_FALSE(sigpipe_pending());
    EXPECT_FALSE(sigpipe_blocked());

    // A closed standard output.
    const int saved = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    write_stdout_line("into nothing");
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

TEST(PosixPlatformTest, LocalNowUsesTheSystemTimeZone) {
    // POSIX zone strings count hours west of Greenwich as positive, so the 3 means UTC-3 and the
    // expected offset is -10800 seconds.
    setenv("TZ", "<-03>3", 1);
    tzset();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const LocalTime now = local_now();
        if (std::time(nullptr) != before) continue;  // a second boundary in between: try again
        std::tm utc{};
        // Shifting the time and splitting it as UTC gives the local fields without using the zone
        // under test. For example, 01:30 UTC becomes 22:30 of the day before.
        const std::time_t shifted = before - 3 * 3600;
        gmtime_r(&shifted, &utc);
        EXPECT_EQ(now.utc_offset_seconds, -3 * 3600);
        EXPECT_EQ(now.year, utc.tm_year + 1900);
        EXPECT_EQ(now.month, utc.tm_mon + 1);
        EXPECT_EQ(now.day, utc.tm_mday);
        EXPECT_EQ(now.hour, utc.tm_hour);
        EXPECT_EQ(now.minute, utc.tm_min);
        return;
    }
    FAIL() << "no stable second in three attempts";
}

}  // namespace
}  // namespace vantrel::platform
