// The hooks see keys sent with synthesize_key, with the text they type, and mouse events; a batch
// of keys goes out in one SendInput call.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "check.h"
#include "send_input_spy.h"

using namespace vantrel::platform;
using vantrel::win32_test::run_case;
using vantrel::win32_test::SendInputSpy;

namespace {

// The listener thread adds events and the main thread waits for and takes them, so `mutex` guards
// every use of `events`.
struct EventLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<InputEvent> events;

    void add(InputEvent event) {
        {
            // The lock is released before the notify, so a woken waiter does not run straight into
            // a mutex that is still held.
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        changed.notify_all();
    }

    // `seen` gets everything logged since the last take(), including events that came before this
    // call, so a fast event is not missed. It runs with `mutex` held and must not call add() or
    // take(). The result is false if it still does not hold after 10 seconds; the events stay in
    // the log either way.
    template <typename Predicate>
    bool wait_for(Predicate seen) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen(events); });
    }

    // Leaves an empty vector behind, so one case's events do not count in the next.
    std::vector<InputEvent> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
};

// `dx` is a relative step, because the flags passed here never include MOUSEEVENTF_ABSOLUTE.
// `data` carries the wheel distance and stays 0 for moves and buttons.
void send_mouse(DWORD flags, DWORD data = 0, LONG dx = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    input.mi.dx = dx;
    SendInput(1, &input, sizeof(INPUT));
}

bool has_release_of(const std::vector<InputEvent>& events, std::uint16_t key) {
    for (const InputEvent& event : events) {
        if (event.kind == EventKind::KeyRelease && event.key == key) return true;
    }
    return false;
}

// `text` is what the press of `key` must report; nullopt means that the press must carry no text
// at all, which is not the same as an empty string.
struct TextCase {
    const char* name;
    std::vector<KeyStroke> strokes;  // the last one is the release of `key`
    std::uint16_t key;
    std::optional<std::string> text;
};

constexpr KeyDirection down = KeyDirection::Press;
constexpr KeyDirection up = KeyDirection::Release;
constexpr std::uint16_t key_a = 'A';
constexpr std::uint16_t shift = VK_LSHIFT;

// Shift and Ctrl go up before the letter or digit does, so the expected text depends on the
// modifiers at the press, not at the release. Ctrl with A gives the control character 1. Caps Lock
// is struck a second time to put its toggle back for later cases.
const std::vector<TextCase> text_cases = {
    {"a letter", {{key_a, down}, {key_a, up}}, key_a, "a"},
    {"a letter with Shift", {{shift, down}, {key_a, down}, {shift, up}, {key_a, up}}, key_a, "A"},
    {"a letter with Ctrl", {{vk::LControl, down}, {key_a, down}, {vk::LControl, up}, {key_a, up}}, key_a, "\x01"},
    {"a digit with Shift", {{shift, down}, {'1', down}, {shift, up}, {'1', up}}, '1', "!"},
    {"Space", {{vk::Space, down}, {vk::Space, up}}, vk::Space, " "},
    {"Tab", {{VK_TAB, down}, {VK_TAB, up}}, VK_TAB, "\t"},
    {"Backspace", {{vk::Back, down}, {vk::Back, up}}, vk::Back, "\b"},
    {"Left Arrow", {{vk::Left, down}, {vk::Left, up}}, vk::Left, std::nullopt},
    {"F5", {{VK_F5, down}, {VK_F5, up}}, VK_F5, std::nullopt},
    {"Shift alone", {{shift, down}, {shift, up}}, shift, std::nullopt},
    {"Caps Lock, then a letter",
     {{VK_CAPITAL, down}, {VK_CAPITAL, up}, {key_a, down}, {key_a, up}, {VK_CAPITAL, down}, {VK_CAPITAL, up}},
     key_a,
     "A"},
};

// Sends the strokes and returns every event the hooks reported for them.
std::vector<InputEvent> events_for(EventLog& log, const std::vector<KeyStroke>& strokes) {
    for (const KeyStroke& stroke : strokes) CHECK(synthesize_key(stroke.virtual_key, stroke.direction));
    const std::uint16_t last = strokes.back().virtual_key;
    CHECK(log.wait_for([&](const std::vector<InputEvent>& events) { return has_release_of(events, last); }));
    return log.take();
}

struct BatchCase {
    const char* name;
    std::vector<KeyStroke> strokes;
    bool one_by_one;  // through synthesize_key, one call per stroke
};

const std::vector<BatchCase> batch_cases = {
    {"synthesize_key: one record per call", {{vk::Back, down}, {vk::Back, up}}, true},
    {"a press with its release: one call", {{vk::Back, down}, {vk::Back, up}}, false},
    {"the Ctrl+V chord: one call",
     {{vk::LControl, down}, {vk::V, down}, {vk::V, up}, {vk::LControl, up}}, false},
};

// Each record is a plain key event: the virtual key, no scan code, no flag but the release,
// no time and no extra information.
void check_records(const std::vector<INPUT>& records, std::span<const KeyStroke> strokes) {
    CHECK_EQ(records.size(), strokes.size());
    for (std::size_t i = 0; i < records.size() && i < strokes.size(); ++i) {
        const INPUT& record = records[i];
        CHECK_EQ(record.type, static_cast<DWORD>(INPUT_KEYBOARD));
        CHECK_EQ(record.ki.wVk, strokes[i].virtual_key);
        CHECK_EQ(record.ki.wScan, 0);
        CHECK_EQ(record.ki.dwFlags, static_cast<DWORD>(strokes[i].direction == up ? KEYEVENTF_KEYUP : 0));
        CHECK_EQ(record.ki.time, 0ul);
        CHECK_EQ(record.ki.dwExtraInfo, ULONG_PTR{0});
    }
}

void run_batch_cases(EventLog& log) {
    for (const BatchCase& c : batch_cases) {
        run_case(c.name, [&] {
            SendInputSpy::take();
            if (c.one_by_one) {
                for (const KeyStroke& stroke : c.strokes) CHECK(synthesize_key(stroke.virtual_key, stroke.direction));
            } else {
                CHECK(synthesize_keys(c.strokes));
            }
            const std::vector<std::vector<INPUT>> calls = SendInputSpy::take();
            if (c.one_by_one) {
                CHECK_EQ(calls.size(), c.strokes.size());
                for (std::size_t i = 0; i < calls.size() && i < c.strokes.size(); ++i) {
                    check_records(calls[i], std::span(&c.strokes[i], 1));
                }
            } else {
                CHECK_EQ(calls.size(), std::size_t{1});
                if (!calls.empty()) check_records(calls.front(), c.strokes);
            }
            // And the hooks see them all, in order.
            const std::uint16_t last = c.strokes.back().virtual_key;
            CHECK(log.wait_for([&](const std::vector<InputEvent>& events) { return has_release_of(events, last); }));
            std::vector<std::uint16_t> keys;
            for (const InputEvent& event : log.take()) keys.push_back(event.key);
            std::vector<std::uint16_t> sent;
            for (const KeyStroke& stroke : c.strokes) sent.push_back(stroke.virtual_key);
            CHECK(keys == sent);
        });
    }
}

}  // namespace

int main() {
    CHECK(SendInputSpy::install());
    EventLog log;
    std::optional<ListenError> listen_result = ListenError{"not returned", 0};
    DWORD listener_id = 0;
    std::thread listener([&] {
        listener_id = GetCurrentThreadId();
        listen_result = listen([&](InputEvent event) { log.add(std::move(event)); });
    });

    // The hooks are in place once a mouse event comes through.
    bool listening = false;
    for (int attempt = 0; attempt < 200 && !listening; ++attempt) {
        send_mouse(MOUSEEVENTF_MOVE, 0, attempt % 2 == 0 ? 1 : -1);
        std::unique_lock lock(log.mutex);
        listening = log.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return !log.events.empty(); });
    }
    CHECK(listening);
    if (!listening) return vantrel::win32_test::exit_code();
    log.take();

    for (const TextCase& c : text_cases) {
        run_case(c.name, [&] {
            const std::vector<InputEvent> events = events_for(log, c.strokes);
            int presses = 0;
            for (const InputEvent& event : events) {
                if (event.kind == EventKind::KeyRelease) CHECK(!event.text.has_value());
                if (event.kind != EventKind::KeyPress || event.key != c.key) continue;
                ++presses;
                CHECK_EQ(event.text.has_value(), c.text.has_value());
                if (event.text && c.text) CHECK_EQ(*event.text, *c.text);
            }
            CHECK_EQ(presses, 1);
        });
    }

    run_batch_cases(log);

    run_case("key presses and releases arrive in order with their keys", [&] {
        const std::vector<InputEvent> events =
            events_for(log, {{vk::LControl, down}, {vk::V, down}, {vk::V, up}, {vk::LControl, up}});
        std::vector<std::pair<EventKind, std::uint16_t>> seen;
        for (const InputEvent& event : events) seen.emplace_back(event.kind, event.key);
        const std::vector<std::pair<EventKind, std::uint16_t>> expected = {
            {EventKind::KeyPress, vk::LControl},
            {EventKind::KeyPress, vk::V},
            {EventKind::KeyRelease, vk::V},
            {EventKind::KeyRelease, vk::LControl},
        };
        CHECK(seen == expected);
    });

    run_case("mouse buttons and the wheel arrive as mouse events without text", [&] {
        send_mouse(MOUSEEVENTF_RIGHTDOWN);
        send_mouse(MOUSEEVENTF_RIGHTUP);
        send_mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA));
        CHECK(log.wait_for([](const std::vector<InputEvent>& events) {
            return !events.empty() && events.back().kind == EventKind::MouseWheel;
        }));
        std::vector<EventKind> kinds;
        for (const InputEvent& event : log.take()) {
            CHECK(!event.text.has_value());
            if (event.kind != EventKind::MouseMove) kinds.push_back(event.kind);
        }
        const std::vector<EventKind> expected = {EventKind::MouseButtonPress, EventKind::MouseButtonRelease,
                                                 EventKind::MouseWheel};
        CHECK(kinds == expected);
    });

    run_case("listen returns without failure when a message reaches its thread", [&] {
        CHECK(PostThreadMessageA(listener_id, WM_APP, 0, 0));
        listener.join();
        CHECK(!listen_result.has_value());
    });
    return vantrel::win32_test::exit_code();
}
