// The key hold of the fake platform: keys the test "types as the user" wait while a hold is under
// way and are handed on, in order, when it ends.
#include <deque>
#include <mutex>
#include <utility>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/key_hold.h"

namespace vantrel::platform {

namespace {

struct FakeKeyHold {
    std::mutex lock;
    bool holding = false;
    bool fail = false;
    std::vector<InputEvent> next_early;
    std::vector<InputEvent> early;  // of the hold under way
    std::deque<InputEvent> held;
    std::vector<fake::KeyHoldRecord> records;
    InputCallback delivery;
};

FakeKeyHold& key_hold() {
    static auto* value = new FakeKeyHold();
    return *value;
}

void hand_on(const InputCallback& delivery, InputEvent event) {
    if (delivery) {
        delivery(std::move(event));
    } else {
        fake::deliver(std::move(event));
    }
}

}  // namespace

void begin_key_hold() {
    FakeKeyHold& h = key_hold();
    std::lock_guard lock(h.lock);
    if (h.holding) return;
    h.holding = !h.fail;
    h.early = std::exchange(h.next_early, {});
    h.records.push_back({fake::detail::thread_now(), 0, 0, false, false});
}

KeyHoldStart await_key_hold() {
    FakeKeyHold& h = key_hold();
    std::lock_guard lock(h.lock);
    if (h.records.empty() || h.records.back().ended) return KeyHoldStart{};
    h.records.back().awaited_at_ms = fake::detail::thread_now();
    return KeyHoldStart{h.holding, h.early};
}

void end_key_hold(bool replay_early) {
    FakeKeyHold& h = key_hold();
    std::unique_lock lock(h.lock);
    if (h.records.empty() || h.records.back().ended) return;
    fake::KeyHoldRecord& record = h.records.back();
    record.ended = true;
    record.ended_at_ms = fake::detail::thread_now();
    record.replay_early = replay_early;
    h.holding = false;
    const InputCallback delivery = h.delivery;
    std::vector<InputEvent> again = replay_early ? std::exchange(h.early, {}) : std::vector<InputEvent>{};
    lock.unlock();
    for (InputEvent& event : again) hand_on(delivery, std::move(event));
    // A key handed on may start the next hold; the keys after it then wait for that one.
    for (;;) {
        lock.lock();
        if (h.holding || h.held.empty()) return;
        InputEvent event = std::move(h.held.front());
        h.held.pop_front();
        lock.unlock();
        hand_on(delivery, std::move(event));
    }
}

namespace fake {

std::vector<KeyHoldRecord> key_holds() {
    std::lock_guard lock(key_hold().lock);
    return key_hold().records;
}

void set_early_events(std::vector<InputEvent> early) {
    std::lock_guard lock(key_hold().lock);
    key_hold().next_early = std::move(early);
}

void fail_key_holds(bool fail) {
    std::lock_guard lock(key_hold().lock);
    key_hold().fail = fail;
}

void set_key_delivery(InputCallback delivery) {
    std::lock_guard lock(key_hold().lock);
    key_hold().delivery = std::move(delivery);
}

void user_types(InputEvent event) {
    FakeKeyHold& h = key_hold();
    std::unique_lock lock(h.lock);
    if (h.holding) {
        h.held.push_back(std::move(event));
        return;
    }
    const InputCallback delivery = h.delivery;
    lock.unlock();
    hand_on(delivery, std::move(event));
}

namespace detail {
void clear_key_hold() {
    FakeKeyHold& h = key_hold();
    std::lock_guard lock(h.lock);
    h.holding = false;
    h.fail = false;
    h.next_early.clear();
    h.early.clear();
    h.held.clear();
    h.records.clear();
    h.delivery = nullptr;
}
}  // namespace detail

}  // namespace fake
}  // namespace vantrel::platform
