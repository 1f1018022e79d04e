// The key hold on the real hooks: the user's keys (typed through wine's driver entry, so they are
// not marked injected) are held from the application and the input callback, and come back in
// order after the hold; the program's keys pass meanwhile.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "check.h"
#include "key_observer.h"
#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "platform/win32/detail/held_keys.h"
#include "send_input_spy.h"
#include "user_input.h"

using namespace vantrel::platform;
using vantrel::platform::win32::HeldKey;
using vantrel::win32_test::KeyObserver;
using vantrel::win32_test::ObservedKey;
using vantrel::win32_test::run_case;
using vantrel::win32_test::SendInputSpy;
using vantrel::win32_test::user_key;
using vantrel::win32_test::user_tap;

namespace {

using Clock = std::chrono::steady_clock;

std::string key_name(std::uint16_t key) {
    switch (key) {
        case VK_SPACE: return "Space";
        case VK_BACK: return "Back";
        case VK_LSHIFT: return "LShift";
        case VK_LCONTROL: return "LCtrl";
        case VK_RCONTROL: return "RCtrl";
        case VK_LMENU: return "LAlt";
        case win32::mask_key: return "Mask";
        default: break;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", key);
    return hex;
}

std::string describe(const std::vector<HeldKey>& keys) {
    std::string out;
    for (const HeldKey& key : keys) {
        if (!out.empty()) out += ' ';
        out += (key.release ? "-" : "+") + key_name(key.virtual_key) + (key.extended ? "(x)" : "");
    }
    return out;
}

// What the input callback got: "+A=a" for a press with its text, "-A" for a release.
std::string describe(const InputEvent& event) {
    if (event.kind == EventKind::KeyRelease) return "-" + key_name(event.key);
    if (event.kind != EventKind::KeyPress) return "mouse";
    return "+" + key_name(event.key) + (event.text ? "=" + *event.text : "");
}

// The callback's side: every event, and a hold begun on every Space press (as the engine does
// on a match), with the time just before it.
class Callback {
public:
    void operator()(InputEvent event) {
        std::function<void(const InputEvent&)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = on_event_;
        }
        if (event.kind == EventKind::KeyPress && event.key == VK_SPACE) {
            last_begin_ = Clock::now();
            begin_key_hold();
        }
        if (hook) hook(event);
        {
            std::lock_guard lock(mutex_);
            if (event.kind != EventKind::MouseMove || keep_mouse_) seen_.push_back(describe(event));
            if (event.kind == EventKind::KeyPress) seen_at_.push_back(Clock::now());
        }
        changed_.notify_all();
    }

    bool wait_for(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const std::string& seen : seen_) {
                if (seen == event) return true;
            }
            return false;
        });
    }

    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        seen_at_.clear();
        return std::exchange(seen_, {});
    }

    Clock::time_point last_press_at() {
        std::lock_guard lock(mutex_);
        return seen_at_.empty() ? Clock::time_point{} : seen_at_.back();
    }

    Clock::time_point last_begin() const { return last_begin_.load(); }

    // Runs on the hook's thread for every event, after the hold has had its say.
    void set_on_event(std::function<void(const InputEvent&)> hook) {
        std::lock_guard lock(mutex_);
        on_event_ = std::move(hook);
    }

    void keep_mouse(bool keep) {
        std::lock_guard lock(mutex_);
        keep_mouse_ = keep;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> seen_;
    std::vector<Clock::time_point> seen_at_;
    std::function<void(const InputEvent&)> on_event_;
    bool keep_mouse_ = false;
    std::atomic<Clock::time_point> last_begin_{};
};

Callback callback;

using Events = std::vector<std::string>;

void print_events(const char* what, const Events& events) {
    std::printf("  %s:", what);
    for (const std::string& event : events) std::printf(" %s", vantrel::win32_test::printable(event).c_str());
    std::printf("\n");
}

void check_events(const Events& got, const Events& expected) {
    CHECK(got == expected);
    if (got != expected) {
        print_events("callback got", got);
        print_events("expected    ", expected);
    }
}

std::vector<KeyStroke> tap(std::uint16_t key) {
    return {{key, KeyDirection::Press}, {key, KeyDirection::Release}};
}

bool is_down(std::uint16_t key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Leaves no hold on and nothing recorded.
void settle() {
    end_key_hold();
    Sleep(20);
    callback.take();
    KeyObserver::take();
    SendInputSpy::take();
}

struct OrderCase {
    const char* name;
    std::vector<std::uint16_t> released;
    std::vector<HeldKey> held;
    std::string sent;
};

HeldKey down(std::uint16_t key) { return {key, 0, false, false}; }
HeldKey up(std::uint16_t key) { return {key, 0, false, true}; }

// Scan codes are the system's; the order cases compare keys and directions.
std::vector<HeldKey> without_scan_codes(std::vector<HeldKey> keys) {
    for (HeldKey& key : keys) key.scan_code = 0;
    return keys;
}

const std::vector<OrderCase> order_cases = {
    {"no modifier released: the held keys as they are", {}, {down('A'), up('A'), down(VK_LSHIFT)}, "+A -A +LShift"},
    {"Shift released then let go after a letter: pressed again before it",
     {VK_LSHIFT}, {down('A'), up('A'), up(VK_LSHIFT), down('B')}, "+LShift +A -A -LShift +B"},
    {"Shift let go before any letter: neither pressed again nor released twice",
     {VK_LSHIFT}, {up(VK_LSHIFT), down('A'), up('A')}, "+A -A"},
    {"Shift still held at the end: pressed again, left down as the user holds it",
     {VK_LSHIFT}, {down('A'), up('A')}, "+LShift +A -A"},
    {"Shift still held and nothing typed: pressed again", {VK_LSHIFT}, {}, "+LShift"},
    {"a repeat of the held Shift puts it down again itself",
     {VK_LSHIFT}, {down(VK_LSHIFT), down(VK_LSHIFT), down('A')}, "+LShift +LShift +A"},
    {"two modifiers, one let go before the letter",
     {VK_LSHIFT, VK_LCONTROL}, {up(VK_LCONTROL), down('A'), up(VK_LSHIFT)}, "+LShift +A -LShift"},
    {"Alt pressed again gets a mask tap, so its release is not a lone Alt",
     {VK_LMENU}, {down('A'), up('A'), up(VK_LMENU)}, "+LAlt +Mask -Mask +A -A -LAlt"},
    {"Alt let go before any key: nothing", {VK_LMENU}, {up(VK_LMENU)}, ""},
    {"a right Ctrl pressed again is an extended key", {VK_RCONTROL}, {down('A')}, "+RCtrl(x) +A"},
    {"a held release of another key does not need the modifiers",
     {VK_LSHIFT}, {up(VK_SPACE), up(VK_LSHIFT), down('A')}, "-Space +A"},
};

void run_order_cases() {
    for (const OrderCase& c : order_cases) {
        run_case(c.name, [&] {
            CHECK_EQ(describe(without_scan_codes(win32::delivery_order(c.released, c.held))), c.sent);
        });
    }
    run_case("releases at a hold's start: a mask tap before Alt, the extended flag on the right Ctrl", [] {
        const std::vector<std::uint16_t> held = {VK_LSHIFT, VK_LMENU, VK_RCONTROL};
        CHECK_EQ(describe(without_scan_codes(win32::modifier_releases(held))), "-LShift +Mask -Mask -LAlt -RCtrl(x)");
    });
}

struct ModifierCase {
    const char* name;
    std::uint16_t modifier;
    std::vector<std::pair<std::uint16_t, bool>> typed;  // during the hold: key, release
    std::string program_v;                              // text of the program's V during the hold
    Events delivered;                                   // what the callback gets when the hold ends
    bool down_at_end;
};

const std::vector<ModifierCase> modifier_cases = {
    {"Shift held from before the hold: the run's keys without it, the held letter with it",
     VK_LSHIFT, {{'A', false}, {'A', true}, {VK_LSHIFT, true}}, "v",
     {"-Space", "+LShift", "+A=A", "-A", "-LShift"}, false},
    {"Shift let go during the hold before the letter: the letter without it",
     VK_LSHIFT, {{VK_LSHIFT, true}, {'A', false}, {'A', true}}, "v", {"-Space", "+A=a", "-A"}, false},
    {"Shift still held when the hold ends: down again, as on the keyboard",
     VK_LSHIFT, {{'A', false}, {'A', true}}, "v", {"-Space", "+LShift", "+A=A", "-A"}, true},
    {"Ctrl held from before the hold: Ctrl+V of the run is plain V",
     VK_LCONTROL, {{'A', false}, {'A', true}, {VK_LCONTROL, true}}, "v",
     {"-Space", "+LCtrl", "+A=\x01", "-A", "-LCtrl"}, false},
};

void run_modifier_cases() {
    for (const ModifierCase& c : modifier_cases) {
        run_case(c.name, [&] {
            settle();
            user_key(c.modifier, false);
            user_tap(VK_SPACE);
            CHECK(await_key_hold(true).holding);
            CHECK(!is_down(c.modifier));
            for (const auto& [key, release] : c.typed) user_key(key, release);
            synthesize_keys(tap('V'));
            CHECK(callback.wait_for("-V"));
            Events during = callback.take();
            const Events expected_during = {"+" + key_name(c.modifier), "+Space= ", "-" + key_name(c.modifier),
                                            "+V=" + c.program_v, "-V"};
            check_events(during, expected_during);

            end_key_hold();
            CHECK(callback.wait_for(c.delivered.back()));
            check_events(callback.take(), c.delivered);
            CHECK_EQ(is_down(c.modifier), c.down_at_end);
            if (c.down_at_end) user_key(c.modifier, true);
            CHECK(!is_down(c.modifier));
        });
    }
}

}  // namespace

int main() {
    run_order_cases();

    if (!vantrel::win32_test::can_type_as_user()) {
        std::printf("FAIL no way to type as the user on this system\n");
        return 1;
    }
    CHECK(SendInputSpy::install());
    KeyObserver::start();
    std::thread([] { listen(std::ref(callback)); }).detach();
    callback.keep_mouse(true);
    bool listening = false;
    for (int attempt = 0; attempt < 200 && !listening; ++attempt) {
        vantrel::win32_test::user_mouse_move(attempt % 2 == 0 ? 1 : -1);
        listening = callback.wait_for("mouse", std::chrono::milliseconds(50));
    }
    CHECK(listening);
    if (!listening) return vantrel::win32_test::exit_code();
    callback.keep_mouse(false);
    settle();

    run_case("without a hold the user's keys pass, not marked injected", [] {
        user_tap('A');
        CHECK(callback.wait_for("-A"));
        check_events(callback.take(), {"+A=a", "-A"});
        const std::vector<ObservedKey> passed = KeyObserver::take();
        CHECK_EQ(passed.size(), std::size_t{2});
        for (const ObservedKey& key : passed) CHECK(!key.injected);
    });

    run_case("a hold keeps the user's keys, lets the program's pass, then sends the kept ones in order", [] {
        settle();
        user_tap(VK_SPACE);
        CHECK(await_key_hold(true).holding);
        user_tap('A');
        user_key(VK_RCONTROL, false, true);
        user_key(VK_RCONTROL, true, true);
        user_tap('B');
        // Wine's driver entry returns once the hooks have decided: the kept keys went nowhere.
        CHECK(is_down(VK_SPACE));  // its release is kept too
        synthesize_keys(tap(VK_BACK));
        CHECK(callback.wait_for("-Back"));
        check_events(callback.take(), {"+Space= ", "+Back=\b", "-Back"});
        const std::vector<ObservedKey> during = KeyObserver::take();
        CHECK_EQ(during.size(), std::size_t{3});  // Space down, Backspace down and up

        SendInputSpy::take();
        end_key_hold();
        CHECK(callback.wait_for("-B"));
        check_events(callback.take(), {"-Space", "+A=a", "-A", "+RCtrl", "-RCtrl", "+B=b", "-B"});
        const std::vector<std::vector<INPUT>> calls = SendInputSpy::take();
        CHECK_EQ(calls.size(), std::size_t{1});
        if (!calls.empty()) CHECK_EQ(calls.front().size(), std::size_t{7});
        const std::vector<ObservedKey> after = KeyObserver::take();
        CHECK_EQ(after.size(), std::size_t{7});
        for (const ObservedKey& key : after) {
            CHECK(key.injected);
            CHECK_EQ(key.extended, key.key == VK_RCONTROL);
            CHECK_EQ(key.scan_code, static_cast<std::uint16_t>(MapVirtualKeyW(key.key, MAPVK_VK_TO_VSC)));
        }
        CHECK(!is_down(VK_SPACE));
        CHECK(!await_key_hold(true).holding);
    });

    run_case("keys typed while the kept ones are being sent come after them", [] {
        settle();
        user_tap(VK_SPACE);
        user_tap('A');
        user_tap('B');
        std::thread typist;
        std::atomic<bool> typed = false;
        callback.set_on_event([&](const InputEvent& event) {
            if (event.kind != EventKind::KeyPress || event.key != 'A' || typed.exchange(true)) return;
            // The typist's Z enters the input stream while the A is in the hook, before the rest
            // of the kept keys.
            typist = std::thread([] { user_tap('Z'); });
            Sleep(50);
        });
        end_key_hold();
        CHECK(callback.wait_for("-Z"));
        callback.set_on_event(nullptr);
        if (typist.joinable()) typist.join();
        check_events(callback.take(), {"+Space= ", "-Space", "+A=a", "-A", "+B=b", "-B", "+Z=z", "-Z"});
    });

    run_case("a trigger among the kept keys starts the next hold, which keeps the keys after it", [] {
        settle();
        user_tap(VK_SPACE);
        user_tap('A');
        user_tap(VK_SPACE);
        user_tap('B');
        end_key_hold();
        CHECK(callback.wait_for("-A"));
        CHECK(await_key_hold(true).holding);
        synthesize_keys(tap('V'));
        CHECK(callback.wait_for("-V"));
        SendInputSpy::take();
        end_key_hold();
        CHECK(callback.wait_for("-B"));
        check_events(callback.take(),
                     {"+Space= ", "-Space", "+A=a", "-A", "+Space= ", "+V=v", "-V", "-Space", "+B=b", "-B"});
        const std::vector<std::vector<INPUT>> calls = SendInputSpy::take();
        CHECK_EQ(calls.size(), std::size_t{1});
        if (!calls.empty()) CHECK_EQ(calls.front().size(), std::size_t{3});
    });

    run_case("mouse events pass during a hold", [] {
        settle();
        user_tap(VK_SPACE);
        callback.keep_mouse(true);
        vantrel::win32_test::user_mouse_move(1);
        CHECK(callback.wait_for("mouse"));
        callback.keep_mouse(false);
        end_key_hold();
    });

    run_modifier_cases();

    run_case("a hold whose run stops renewing it ends by itself key_hold_grace_ms after the step", [] {
        settle();
        user_tap(VK_SPACE);
        CHECK(await_key_hold(true).holding);
        const auto renewed_at = Clock::now();
        renew_key_hold(300);
        user_tap('Q');
        CHECK(callback.wait_for("-Q", std::chrono::milliseconds(max_key_hold_ms + 10000)));
        const auto held_for = callback.last_press_at() - renewed_at;
        CHECK(held_for >= std::chrono::milliseconds(300 + key_hold_grace_ms));
        CHECK(held_for < std::chrono::milliseconds(max_key_hold_ms));
        check_events(callback.take(), {"+Space= ", "-Space", "+Q=q", "-Q"});
        CHECK(!await_key_hold(true).holding);
    });

    run_case("a hold renewed on and on ends at its ceiling, max_key_hold_ms after the run began", [] {
        settle();
        user_tap(VK_SPACE);
        CHECK(await_key_hold(true).holding);
        const auto awaited_at = Clock::now();
        user_tap('Q');
        while (!callback.wait_for("-Q", std::chrono::milliseconds(50)) &&
               Clock::now() - awaited_at < std::chrono::milliseconds(max_key_hold_ms + 10000)) {
            renew_key_hold(100);
        }
        const auto held_for = callback.last_press_at() - awaited_at;
        CHECK(held_for >= std::chrono::milliseconds(max_key_hold_ms));
        check_events(callback.take(), {"+Space= ", "-Space", "+Q=q", "-Q"});
        CHECK(!await_key_hold(true).holding);
    });
    return vantrel::win32_test::exit_code();
}
