// The key hold on the low-level keyboard hook.
//
// While a hold is on, the hook swallows the key events that were not injected (the user's typing)
// and keeps them in order; injected ones (the run's keys, other programs') pass as before. When
// the hold ends, the kept events are sent again with SendInput. They then pass the hook as
// injected and reach the input callback and the application once, as if typed now. Each of them
// carries `resent_tag`, by which the hook follows them:
// - while they are on their way, the user's new keys still go to the end of the queue, behind the
//   ones typed before them. The hold is over only once the hook has seen every key sent again
//   and the queue is empty: a key the hook sees after that is later in the input stream.
// - a trigger among them starts the next hold from inside the hook (begin_key_hold). The keys
//   sent after it are then swallowed again and go back to the front of the queue, in order,
//   ahead of what the user typed meanwhile.
//
// Modifiers: a modifier the user pressed before the hold is still down for the application, and
// the run's Ctrl+V would arrive as Ctrl+Shift+V. The hold's start releases such modifiers (the
// user's own release is held like any key), and its end presses them again where the held keys
// need them (delivery_order in held_keys.h), so every held key comes out with the modifiers the
// user held when typing it and nothing is left down that the user does not hold.
//
// SendInput is never called on the hook's thread (under wine it waits for the hooks, which would
// then run inside it) nor with the state's lock held (the hook takes that lock).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/common/made_on_first_use.h"
#include "platform/key_hold.h"
#include "platform/win32/detail/held_keys.h"
#include "platform/win32/detail/key_hold_hook.h"
#include "platform/win32/detail/program_keys.h"

namespace vantrel::platform {
namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// dwExtraInfo of the held keys we send again, and of the releases at a hold's start (which the
// hook lets pass; the tag tells them from the run's own records).
constexpr ULONG_PTR resent_tag = 0x5654'4852;
constexpr ULONG_PTR hold_start_tag = 0x5654'4853;

// How long a hold waits, from its start, for its run to await it (the run's own time starts then).
constexpr auto await_allowance = std::chrono::milliseconds(500);

// How long the hook may take to see the keys we sent again before they count as lost (a hook
// that is no longer there).
constexpr auto resent_wait = std::chrono::seconds(1);

INPUT record_for(const HeldKey& key, ULONG_PTR tag) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtual_key;
    input.ki.wScan = key.scan_code;
    input.ki.dwFlags = (key.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (key.release ? KEYEVENTF_KEYUP : 0);
    input.ki.time = 0;
    input.ki.dwExtraInfo = tag;
    return input;
}

// One SendInput call; gives how many of the keys went in.
std::size_t send_keys(const std::vector<HeldKey>& keys, ULONG_PTR tag) {
    if (keys.empty()) return 0;
    std::vector<INPUT> records;
    records.reserve(keys.size());
    for (const HeldKey& key : keys) records.push_back(record_for(key, tag));
    return SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
}

std::vector<std::uint16_t> modifiers_held_by_user() {
    std::vector<std::uint16_t> held;
    for (std::uint16_t key : modifier_keys()) {
        if ((GetAsyncKeyState(key) & 0x8000) != 0 && !is_pressed_by_program(key)) held.push_back(key);
    }
    return held;
}

enum class Phase {
    Idle,
    Holding,
    Delivering,  // the held keys are being sent again
    Ended,       // the program ends: nothing is held any more
};

class KeyHold {
public:
    KeyHold();
    void begin();
    bool await();
    void renew(std::uint32_t next_step_ms);
    void end() { finish(std::nullopt); }
    bool takes(const HeldKey& key, bool injected, ULONG_PTR extra_info);
    void end_for_good();

private:
    // Ends the hold that is on (only if it is still `generation`, when given) and sends its keys.
    void finish(std::optional<std::uint64_t> generation);
    void deliver();
    void watch();
    // The hold ends by itself at the earlier of: the renewed step plus the grace is over (the run
    // stalled), or the run's ceiling. Called with mutex_ held.
    Clock::time_point deadline() const {
        return std::min(renewed_until_ + std::chrono::milliseconds(key_hold_grace_ms), ceiling_);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Idle;
    std::uint64_t generation_ = 0;  // one more for every hold
    Clock::time_point renewed_until_;
    Clock::time_point ceiling_;
    std::vector<std::uint16_t> to_release_;  // held by the user at the start, not released yet
    std::vector<std::uint16_t> released_;    // released by us, to be pressed again at the end
    std::deque<HeldKey> queue_;
    std::size_t put_back_ = 0;  // sent keys that a new hold swallowed again, at the queue's front
    std::deque<HeldKey> in_flight_;  // sent again, not yet seen by the hook
    // One sender of the hold's keys at a time, so the releases at a hold's start and the keys at
    // its end reach the system in the order they were decided.
    std::timed_mutex sending_;
};

KeyHold::KeyHold() {
    std::thread([this] { watch(); }).detach();
}

void KeyHold::begin() {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Holding || phase_ == Phase::Ended) return;
    // From Delivering: the keys not sent yet, and those the hook swallows from now on, stay in
    // the queue for this hold; modifiers released for the last one and not pressed again yet
    // stay in released_.
    phase_ = Phase::Holding;
    ++generation_;
    // Until the run awaits the hold and starts its own time.
    const Clock::time_point now = Clock::now();
    renewed_until_ = now + await_allowance;
    ceiling_ = now + await_allowance + std::chrono::milliseconds(max_key_hold_ms);
    put_back_ = 0;
    to_release_ = modifiers_held_by_user();
    changed_.notify_all();
}

bool KeyHold::await() {
    std::lock_guard sending(sending_);
    std::vector<std::uint16_t> releasing;
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::Holding) return false;
        const Clock::time_point now = Clock::now();
        renewed_until_ = now;
        ceiling_ = now + std::chrono::milliseconds(max_key_hold_ms);
        changed_.notify_all();
        releasing.swap(to_release_);
        released_.insert(released_.end(), releasing.begin(), releasing.end());
    }
    send_keys(modifier_releases(releasing), hold_start_tag);
    return true;
}

void KeyHold::renew(std::uint32_t next_step_ms) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Holding) return;
    const Clock::time_point before = deadline();
    renewed_until_ = Clock::now() + std::chrono::milliseconds(next_step_ms);
    // The watch sleeps until the deadline it last saw; only an earlier one needs it awake.
    if (deadline() < before) changed_.notify_all();
}

void KeyHold::finish(std::optional<std::uint64_t> generation) {
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::Holding || (generation && *generation != generation_)) return;
        phase_ = Phase::Delivering;
    }
    std::lock_guard sending(sending_);
    deliver();
}

void KeyHold::deliver() {
    std::unique_lock lock(mutex_);
    while (phase_ == Phase::Delivering) {
        if (!in_flight_.empty()) {
            const bool seen = changed_.wait_for(
                lock, resent_wait, [this] { return in_flight_.empty() || phase_ != Phase::Delivering; });
            if (!seen) in_flight_.clear();
            continue;
        }
        if (queue_.empty()) {
            phase_ = Phase::Idle;
            changed_.notify_all();
            return;
        }
        const std::vector<HeldKey> held(queue_.begin(), queue_.end());
        const std::vector<HeldKey> keys = delivery_order(released_, held);
        queue_.clear();
        put_back_ = 0;
        released_.clear();
        in_flight_.assign(keys.begin(), keys.end());
        lock.unlock();
        const std::size_t inserted = send_keys(keys, resent_tag);
        lock.lock();
        // The ones the system refused never reach the hook; they are the last ones sent.
        for (std::size_t refused = keys.size() - inserted; refused > 0 && !in_flight_.empty(); --refused) {
            in_flight_.pop_back();
        }
    }
}

bool KeyHold::takes(const HeldKey& key, bool injected, ULONG_PTR extra_info) {
    std::lock_guard lock(mutex_);
    if (!injected) {
        if (phase_ != Phase::Holding && phase_ != Phase::Delivering) return false;
        queue_.push_back(key);
        return true;
    }
    if (extra_info != resent_tag || in_flight_.empty()) return false;
    const HeldKey sent = in_flight_.front();
    in_flight_.pop_front();
    if (in_flight_.empty()) changed_.notify_all();
    if (phase_ != Phase::Holding) return false;
    // A mask tap is not the user's; the next delivery adds its own where needed.
    if (sent.virtual_key != mask_key) queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(put_back_++), sent);
    return true;
}

void KeyHold::end_for_good() {
    // The run's own keys first, so that no held key comes out with the run's Ctrl.
    release_program_keys();
    // A send in progress is waited for, but not for long: the end must not hang on a hook
    // thread that does not answer.
    std::unique_lock sending(sending_, std::chrono::seconds(1));
    std::vector<HeldKey> keys;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::Ended) return;
        const std::vector<HeldKey> held(queue_.begin(), queue_.end());
        keys = delivery_order(released_, held);
        queue_.clear();
        released_.clear();
        to_release_.clear();
        phase_ = Phase::Ended;
        changed_.notify_all();
    }
    send_keys(keys, resent_tag);
}

// Ends a hold whose run stopped renewing it or reached its ceiling, whatever the caller does.
void KeyHold::watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return phase_ == Phase::Holding || phase_ == Phase::Ended; });
        if (phase_ == Phase::Ended) return;
        const std::uint64_t generation = generation_;
        const Clock::time_point due = deadline();
        const bool ended_in_time = changed_.wait_until(
            lock, due, [&] { return phase_ != Phase::Holding || generation_ != generation || deadline() < due; });
        // Renewed meanwhile (or to an earlier deadline): wait again for the new one.
        if (ended_in_time || Clock::now() < deadline()) continue;
        lock.unlock();
        finish(generation);
        lock.lock();
    }
}

// The hook and the watch thread use it while the program ends. The hook and the end calls look
// for it without making it, so that a program that never holds starts no thread for it.
MadeOnFirstUse<KeyHold> key_hold;

}  // namespace

bool hold_takes_key(const KBDLLHOOKSTRUCT& key, bool release) {
    KeyHold* hold = key_hold.if_made();
    if (hold == nullptr) return false;
    const HeldKey held{static_cast<std::uint16_t>(key.vkCode), static_cast<std::uint16_t>(key.scanCode),
                       (key.flags & LLKHF_EXTENDED) != 0, release};
    return hold->takes(held, (key.flags & LLKHF_INJECTED) != 0, key.dwExtraInfo);
}

}  // namespace win32

void begin_key_hold() { win32::key_hold.get().begin(); }

// The low-level hook hands every event over at once: nothing reaches the application early.
KeyHoldStart await_key_hold(bool /*run_types*/) {
    KeyHoldStart start;
    if (win32::KeyHold* hold = win32::key_hold.if_made()) start.holding = hold->await();
    return start;
}

void end_key_holds_for_good() {
    if (win32::KeyHold* hold = win32::key_hold.if_made()) hold->end_for_good();
}

void renew_key_hold(std::uint32_t next_step_ms) {
    if (win32::KeyHold* hold = win32::key_hold.if_made()) hold->renew(next_step_ms);
}

// The low-level hook hands every event over at once, so there are never early keys to type again.
void end_key_hold() {
    if (win32::KeyHold* hold = win32::key_hold.if_made()) hold->end();
}

}  // namespace vantrel::platform
