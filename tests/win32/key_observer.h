#pragma once
// A second low-level keyboard hook, installed before the program's own: it is called after the
// program's hook and sees exactly the key events that the program passes on, as the application
// gets them.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::win32_test {

struct ObservedKey {
    std::uint16_t key = 0;
    std::uint16_t scan_code = 0;
    bool release = false;
    bool injected = false;
    bool extended = false;
    ULONG_PTR extra_info = 0;
};

class KeyObserver {
public:
    // Starts the hook on a thread of its own and returns once it is in place.
    static void start() {
        std::thread([] {
            SetWindowsHookExA(WH_KEYBOARD_LL, procedure, GetModuleHandleA(nullptr), 0);
            {
                std::lock_guard lock(state().mutex);
                state().started = true;
            }
            state().changed.notify_all();
            MSG message;
            while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            }
        }).detach();
        std::unique_lock lock(state().mutex);
        state().changed.wait(lock, [] { return state().started; });
    }

    static std::vector<ObservedKey> take() {
        std::lock_guard lock(state().mutex);
        return std::exchange(state().keys, {});
    }

    template <typename Predicate>
    static bool wait_for(Predicate seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(state().mutex);
        return state().changed.wait_for(lock, limit, [&] { return seen(state().keys); });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<ObservedKey> keys;
        bool started = false;
    };
    static State& state() {
        static auto* value = new State;  // the hook may run while the program ends
        return *value;
    }
    static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM data) {
        if (code == HC_ACTION) {
            const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            ObservedKey seen;
            seen.key = static_cast<std::uint16_t>(key.vkCode);
            seen.scan_code = static_cast<std::uint16_t>(key.scanCode);
            seen.release = message == WM_KEYUP || message == WM_SYSKEYUP;
            seen.injected = (key.flags & LLKHF_INJECTED) != 0;
            seen.extended = (key.flags & LLKHF_EXTENDED) != 0;
            seen.extra_info = key.dwExtraInfo;
            {
                std::lock_guard lock(state().mutex);
                state().keys.push_back(seen);
            }
            state().changed.notify_all();
        }
        return CallNextHookEx(nullptr, code, message, data);
    }
};

}  // namespace vantrel::win32_test
