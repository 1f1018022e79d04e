// The key hold of the fake platform: keys the test "types as the user" wait while a hold is under
// way, and while the held ones are being handed on, so nothing typed later overtakes them. Time is
// the virtual time of the thread that renews: a hold whose run renews or ends after its renewed
// step plus the grace, or after its ceiling, is recorded as having lapsed (the real hold would
// have let the user's keys out in the middle of the run).
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/common/early_keys.h"
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/key_hold.h"

namespace vantrel::platform {

namespace {

struct FakeKeyHold {
    std::mutex lock;
    bool holding = false;
    // One thread hands the held keys on at a time; keys typed meanwhile go behind them.
    bool handing_on = false;
    bool fail = false;
    std::vector<InputEvent> next_early;
    std::vector<InputEvent> early;  // of the hold under way, to be typed again at its end
    std::deque<InputEvent> held;
    std::vector<fake::KeyHoldRecord> records;
    InputCallback delivery;
    std::uint64_t renewed_until_ms = 0;  // of the hold under way
    std::uint64_t ceiling_ms = 0;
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

fake::KeyHoldRecord* open_record(FakeKeyHold& h) {
    if (h.records.empty() || h.records.back().ended) return nullptr;
    return &h.records.back();
}

// Called with the lock held, at the virtual time `now`.
void check_in_time(FakeKeyHold& h, fake::KeyHoldRecord& record, std::uint64_t now) {
    if (now > h.renewed_until_ms + key_hold_grace_ms || (h.ceiling_ms != 0 && now > h.ceiling_ms)) {
        record.lapsed = true;
    }
}

}  // namespace

void begin_key_hold() {
    FakeKeyHold& h = key_hold();
    std::lock_guard lock(h.lock);
    if (h.holding) return;
    h.holding = !h.fail;
    h.early = std::exchange(h.next_early, {});
    const std::uint64_t now = fake::detail::thread_now();
    h.records.push_back({now, 0, 0, false, false});
    h.renewed_until_ms = UINT64_MAX - key_hold_grace_ms;  // until the run awaits it
    h.ceiling_ms = 0;
}

// As on X11: early keys that only added characters are counted for the run and typed again at
// the end; others are handed on at once, and the run leaves the text alone.
KeyHoldStart await_key_hold(bool run_types) {
    FakeKeyHold& h = key_hold();
    std::unique_lock lock(h.lock);
    fake::KeyHoldRecord* record = open_record(h);
    if (record == nullptr) return KeyHoldStart{};
    const std::uint64_t now = fake::detail::thread_now();
    record->awaited_at_ms = now;
    h.renewed_until_ms = now;
    h.ceiling_ms = now + max_key_hold_ms;
    KeyHoldStart start;
    start.holding = h.holding;
    const std::optional<std::size_t> added = characters_added_by(h.early);
    if (added && run_types) {
        start.extra_characters = *added;
        record->replay_early = !h.early.empty();
        return start;
    }
    start.text_changed = !added;
    std::vector<InputEvent> handed = std::exchange(h.early, {});
    const InputCallback delivery = h.delivery;
    lock.unlock();
    for (InputEvent& event : handed) hand_on(delivery, std::move(event));
    return start;
}

void renew_key_hold(std::uint32_t next_step_ms) {
    FakeKeyHold& h = key_hold();
    std::lock_guard lock(h.lock);
    fake::KeyHoldRecord* record = open_record(h);
    if (record == nullptr) return;
    const std::uint64_t now = fake::detail::thread_now();
    check_in_time(h, *record, now);
    ++record->renewals;
    h.renewed_until_ms = std::max(h.renewed_until_ms, now + next_step_ms);
}

void end_key_hold() {
    FakeKeyHold& h = key_hold();
    std::unique_lock lock(h.lock);
    fake::KeyHoldRecord* record = open_record(h);
    if (record == nullptr) return;
    record->ended = true;
    record->ended_at_ms = fake::detail::thread_now();
    check_in_time(h, *record, record->ended_at_ms);
    h.holding = false;
    std::vector<InputEvent> again = std::exchange(h.early, {});
    h.held.insert(h.held.begin(), std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
    if (h.handing_on) return;  // the thread handing on goes on with these
    h.handing_on = true;
    const InputCallback delivery = h.delivery;
    // A key handed on may start the next hold; the keys after it then wait for that one.
    while (!h.holding && !h.held.empty()) {
        InputEvent event = std::move(h.held.front());
        h.held.pop_front();
        lock.unlock();
        hand_on(delivery, std::move(event));
        lock.lock();
    }
    h.handing_on = false;
}

void end_key_holds_for_good() {
    end_key_hold();
    fake::detail::note_end_step("holds ended");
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
    if (h.holding || h.handing_on) {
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
    h.handing_on = false;
    h.fail = false;
    h.next_early.clear();
    h.early.clear();
    h.held.clear();
    h.records.clear();
    h.delivery = nullptr;
    h.renewed_until_ms = 0;
    h.ceiling_ms = 0;
}
}  // namespace detail

}  // namespace fake
}  // namespace vantrel::platform
