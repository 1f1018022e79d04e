#include "platform/thread.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/console.h"

namespace vantrel::platform {

struct JoinableThread::State {
    pthread_t handle{};
    bool joined = false;
    std::atomic<bool> failed{false};
};

namespace {

// What a thread started here knows about itself, so that fatal() can end just that thread.
struct WorkerStart {
    std::function<void()> body;
    JoinableThread::State* joinable = nullptr;  // null for detached threads
};

thread_local WorkerStart* current_worker = nullptr;

SystemError system_error(int code) { return SystemError{code, std::system_category().message(code)}; }

extern "C" void* run_worker(void* argument) {
    // Owned here; a fatal() below ends the thread through pthread_exit, whose unwinding still
    // destroys this (and everything the body holds).
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
    current_worker = start.get();
    start->body();
    current_worker = nullptr;
    return nullptr;
}

// Thread names are limited to 15 bytes; cut at a character boundary.
std::string short_thread_name(std::string_view name) {
    std::size_t length = name.size() < 15 ? name.size() : 15;
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return std::string(name.substr(0, length));
}

class ThreadAttributes {
public:
    ThreadAttributes() { error_ = pthread_attr_init(&attr_); }
    ~ThreadAttributes() {
        if (error_ == 0) pthread_attr_destroy(&attr_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int init_error() const { return error_; }
    pthread_attr_t* get() { return &attr_; }

private:
    pthread_attr_t attr_{};
    int error_ = 0;
};

}  // namespace

Result<Ok, SystemError> spawn_detached(std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.init_error() != 0) return Err(system_error(attributes.init_error()));
    if (int error = pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED); error != 0) {
        return Err(system_error(error));
    }
    auto start = std::make_unique<WorkerStart>(WorkerStart{std::move(body), nullptr});
    pthread_t handle;
    if (int error = pthread_create(&handle, attributes.get(), run_worker, start.get()); error != 0) {
        return Err(system_error(error));
    }
    start.release();  // the thread owns it now
    return Ok{};
}

Result<JoinableThread, SystemError> spawn_named(std::string_view name, std::size_t stack_size,
                                                std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.init_error() != 0) return Err(system_error(attributes.init_error()));
    if (int error = pthread_attr_setstacksize(attributes.get(), stack_size); error != 0) {
        return Err(system_error(error));
    }
    auto state = std::make_unique<JoinableThread::State>();
    auto start = std::make_unique<WorkerStart>(WorkerStart{std::move(body), state.get()});
    if (int error = pthread_create(&state->handle, attributes.get(), run_worker, start.get()); error != 0) {
        return Err(system_error(error));
    }
    start.release();
    // A name that cannot be set leaves the thread unnamed; it still runs.
    pthread_setname_np(state->handle, short_thread_name(name).c_str());
    return JoinableThread(std::move(state));
}

JoinableThread::JoinableThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
    if (this != &other) {
        if (state_ && !state_->joined) pthread_detach(state_->handle);
        state_ = std::move(other.state_);
    }
    return *this;
}

JoinableThread::~JoinableThread() {
    // Dropped without a join: let the thread finish on its own rather than leak its resources.
    if (state_ && !state_->joined) pthread_detach(state_->handle);
}

bool JoinableThread::join() {
    if (!state_ || state_->joined) return false;
    pthread_join(state_->handle, nullptr);
    state_->joined = true;
    return !state_->failed.load();
}

void fatal(std::string_view message) {
    write_stderr_line(message);
    if (current_worker == nullptr) std::_Exit(101);
    if (current_worker->joinable != nullptr) current_worker->joinable->failed.store(true);
    current_worker = nullptr;
    pthread_exit(nullptr);
}

void fatal_exit(std::string_view message) {
    write_stderr_line(message);
    // No static destructors: detached threads may still be using process-wide values.
    std::_Exit(101);
}

}  // namespace vantrel::platform
