#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/keyboard.h"

namespace vantrel::platform {

namespace {

struct FakeKeyboard {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<InputEvent> events;
    bool end_requested = false;
    std::optional<ListenError> listen_failure;
};

FakeKeyboard& keyboard() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* value = new FakeKeyboard();
    return *value;
}

// Counts the event as handled however the callback ends (fatal_exit throws through it here).
struct HandledOnExit {
    ~HandledOnExit() { fake::detail::event_handled(); }
};

}  // namespace

std::optional<ListenError> listen(InputCallback callback) {
    FakeKeyboard& k = keyboard();
    std::unique_lock lock(k.lock);
    if (k.listen_failure) return k.listen_failure;
    const bool counted = fake::detail::on_platform_thread();
    for (;;) {
        if (k.events.empty() && !k.end_requested) {
            if (counted) fake::detail::listener_waiting(true);
            k.changed.wait(lock, [&] { return !k.events.empty() || k.end_requested; });
            if (counted) fake::detail::listener_waiting(false);
        }
        if (k.events.empty()) {
            k.end_requested = false;
            return std::nullopt;
        }
        InputEvent event = std::move(k.events.front());
        k.events.pop_front();
        lock.unlock();
        {
            HandledOnExit handled;
            callback(std::move(event));
        }
        lock.lock();
    }
}

namespace fake {

void set_listen_failure(std::optional<ListenError> error) {
    std::lock_guard lock(keyboard().lock);
    keyboard().listen_failure = std::move(error);
}

void deliver(InputEvent event) {
    FakeKeyboard& k = keyboard();
    detail::event_delivered();
    std::lock_guard lock(k.lock);
    k.events.push_back(std::move(event));
    k.changed.notify_all();
}

void end_listen() {
    FakeKeyboard& k = keyboard();
    std::lock_guard lock(k.lock);
    k.end_requested = true;
    k.changed.notify_all();
}

namespace detail {
void clear_listen() {
    std::lock_guard lock(keyboard().lock);
    keyboard().listen_failure.reset();
}
}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
