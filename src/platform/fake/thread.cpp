/*
 * Runs platform threads as real std::threads and keeps a shared book of how many run, wait in
 * listen or have events outstanding. The spawn functions first consult the scripted failures, then
 * start thread_body, which runs the body and turns the exceptions thrown by fatal and fatal_exit
 * into records. Changes that can make the book idle notify its condition variable, on which
 * wait_idle sleeps.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/console.h"
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/thread.h"

namespace vantrel::platform {

struct JoinableThread::State {
    std::thread thread;
    std::atomic<bool> failed{false};
};

namespace {

// Thrown by fatal on a platform thread; ends that thread only.
struct WorkerEnded {};

struct ThreadBook {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t waiting_in_listen = 0;
    std::size_t pending_events = 0;
    std::size_t spawns_before_failure = 0;
    std::size_t spawns_to_fail = 0;
    SystemError spawn_error;
    std::vector<std::string> program_exits;
    std::size_t ended_by_fatal = 0;

    // One thread waiting in listen with one event just delivered gives 1 == 1 but one pending
    // event, so this is not idle even though the listener has yet to wake.
    bool idle() const { return running == waiting_in_listen && pending_events == 0; }
};

ThreadBook& book() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* value = new ThreadBook();
    return *value;
}

thread_local bool platform_thread = false;

// The next start's scripted failure, if any.
std::optional<SystemError> take_spawn_failure() {
    ThreadBook& b = book();
    std::lock_guard lock(b.lock);
    if (b.spawns_to_fail == 0) return std::nullopt;
    // With two failures after one success, the next starts succeed, fail, fail, and then succeed
    // again.
    if (b.spawns_before_failure > 0) {
        --b.spawns_before_failure;
        return std::nullopt;
    }
    --b.spawns_to_fail;
    return b.spawn_error;
}

void thread_body(std::function<void()> body, std::uint64_t start_ms, JoinableThread::State* joinable) {
    fake::detail::thread_now() = start_ms;
    platform_thread = true;
    {
        // Destroyed before the thread counts as ended, so whatever it holds is released by then.
        std::function<void()> owned = std::move(body);
        try {
            // Only the two exception types below are caught; any other one leaves the thread
            // function and ends the process through std::terminate.
            owned();
        } catch (const WorkerEnded&) {
            if (joinable) joinable->failed = true;
            // This guard ends with the handler, so the lock is free again when the code below
            // takes it.
            std::lock_guard lock(book().lock);
            ++book().ended_by_fatal;
        } catch (const fake::ProgramExit& exit) {
            if (joinable) joinable->failed = true;
            std::lock_guard lock(book().lock);
            book().program_exits.push_back(exit.message);
        }
    }
    ThreadBook& b = book();
    std::lock_guard lock(b.lock);
    // Comes last, after the body is destroyed and its outcome recorded, so a waiter that sees the
    // thread gone also sees its records.
    --b.running;
    b.changed.notify_all();
}

std::thread start_thread(std::function<void()> body, JoinableThread::State* joinable) {
    {
        std::lock_guard lock(book().lock);
        // Counted by the starting thread, so a wait_idle right after the spawn already includes
        // the new thread, and the decrement at its end cannot come first.
        ++book().running;
    }
    // The time is read here, on the starting thread: started at 250 ms, the new thread also begins
    // at 250.
    return std::thread(thread_body, std::move(body), fake::detail::thread_now(), joinable);
}

}  // namespace

Result<Ok, SystemError> spawn_detached(std::function<void()> body) {
    if (auto failure = take_spawn_failure()) return Err(*failure);
    start_thread(std::move(body), nullptr).detach();
    return Ok{};
}

// The name and stack size are ignored here.
Result<JoinableThread, SystemError> spawn_named(std::string_view, std::size_t, std::function<void()> body) {
    if (auto failure = take_spawn_failure()) return Err(*failure);
    auto state = std::make_unique<JoinableThread::State>();
    // The worker keeps a raw pointer to the state. It lives on the heap, so moving the
    // JoinableThread does not change its address.
    state->thread = start_thread(std::move(body), state.get());
    return JoinableThread(std::move(state));
}

JoinableThread::JoinableThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
    if (this != &other) {
        // Destroying a std::thread that is still joinable calls std::terminate, so the old thread
        // is detached before its state is replaced.
        if (state_ && state_->thread.joinable()) state_->thread.detach();
        state_ = std::move(other.state_);
    }
    return *this;
}

JoinableThread::~JoinableThread() {
    if (state_ && state_->thread.joinable()) state_->thread.detach();
}

bool JoinableThread::join() {
    // False as well for a moved-from object and for a second join.
    if (!state_ || !state_->thread.joinable()) return false;
    state_->thread.join();
    return !state_->failed;
}

void fatal(std::string_view message) {
    write_stderr_line(message);
    // thread_body catches WorkerEnded and marks the thread failed; on other threads the exception
    // travels to the caller instead.
    if (platform_thread) throw WorkerEnded{};
    throw fake::ProgramExit{std::string(message)};
}

void fatal_exit(std::string_view message) {
    write_stderr_line(message);
    // Thrown on platform threads too, where thread_body stores the message in program_exits.
    throw fake::ProgramExit{std::string(message)};
}

namespace fake {

void fail_spawns(std::size_t count, std::size_t after, SystemError error) {
    std::lock_guard lock(book().lock);
    book().spawns_to_fail = count;
    book().spawns_before_failure = after;
    book().spawn_error = std::move(error);
}

bool wait_idle(std::uint32_t limit_ms) {
    ThreadBook& b = book();
    std::unique_lock lock(b.lock);
    // On time-out this returns the condition as it stands then, so idle reached at the last moment
    // still counts.
    return b.changed.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return b.idle(); });
}

std::vector<std::string> program_exits() {
    std::lock_guard lock(book().lock);
    return book().program_exits;
}

std::size_t threads_ended_by_fatal() {
    std::lock_guard lock(book().lock);
    return book().ended_by_fatal;
}

namespace detail {

bool on_platform_thread() { return platform_thread; }

void listener_waiting(bool waiting) {
    ThreadBook& b = book();
    std::lock_guard lock(b.lock);
    if (waiting) {
        ++b.waiting_in_listen;
    } else {
        --b.waiting_in_listen;
    }
    b.changed.notify_all();
}

void event_delivered() {
    std::lock_guard lock(book().lock);
    // No notification is needed, since one more pending event cannot make the book idle.
    ++book().pending_events;
}

void event_handled() {
    ThreadBook& b = book();
    std::lock_guard lock(b.lock);
    --b.pending_events;
    b.changed.notify_all();
}

void clear_threads() {
    // The running, waiting and pending counts are left alone because they describe live threads,
    // such as a listener that outlasts the reset.
    std::lock_guard lock(book().lock);
    book().spawns_to_fail = 0;
    book().spawns_before_failure = 0;
    book().program_exits.clear();
    book().ended_by_fatal = 0;
}

}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
