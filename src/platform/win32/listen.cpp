// listen: low-level keyboard and mouse hooks on the calling thread, and one wait on its queue.
// During a key hold (key_hold.cpp) the keyboard hook swallows the user's keys.
#include <windows.h>

#include <array>
#include <optional>
#include <utility>

#include "platform/keyboard.h"
#include "platform/win32/detail/key_hold_hook.h"
#include "platform/win32/detail/key_text.h"

namespace vantrel::platform {
namespace {

// Hook procedures get no context pointer; they run on the thread that installed them, so the
// callback of that thread's listen is kept per thread.
thread_local InputCallback* listening_callback = nullptr;

struct MessageKind {
    WPARAM message;
    EventKind kind;
};

constexpr std::array<MessageKind, 4> key_messages = {{
    {WM_KEYDOWN, EventKind::KeyPress},
    {WM_SYSKEYDOWN, EventKind::KeyPress},
    {WM_KEYUP, EventKind::KeyRelease},
    {WM_SYSKEYUP, EventKind::KeyRelease},
}};

constexpr std::array<MessageKind, 11> mouse_messages = {{
    {WM_LBUTTONDOWN, EventKind::MouseButtonPress},
    {WM_RBUTTONDOWN, EventKind::MouseButtonPress},
    {WM_MBUTTONDOWN, EventKind::MouseButtonPress},
    {WM_XBUTTONDOWN, EventKind::MouseButtonPress},
    {WM_LBUTTONUP, EventKind::MouseButtonRelease},
    {WM_RBUTTONUP, EventKind::MouseButtonRelease},
    {WM_MBUTTONUP, EventKind::MouseButtonRelease},
    {WM_XBUTTONUP, EventKind::MouseButtonRelease},
    {WM_MOUSEMOVE, EventKind::MouseMove},
    {WM_MOUSEWHEEL, EventKind::MouseWheel},
    {WM_MOUSEHWHEEL, EventKind::MouseWheel},
}};

template <std::size_t N>
std::optional<EventKind> kind_of(const std::array<MessageKind, N>& table, WPARAM message) {
    for (const MessageKind& entry : table) {
        if (entry.message == message) return entry.kind;
    }
    return std::nullopt;
}

void deliver(InputEvent event) {
    if (listening_callback != nullptr) (*listening_callback)(std::move(event));
}

// noexcept: a failure inside the callback cannot travel through the system's hook call, so it
// ends the program there.
LRESULT CALLBACK keyboard_procedure(int code, WPARAM message, LPARAM data) noexcept {
    if (code == HC_ACTION) {
        if (std::optional<EventKind> kind = kind_of(key_messages, message)) {
            const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            // A held key goes neither to the application nor to the callback until it is sent again.
            if (win32::hold_takes_key(key, *kind == EventKind::KeyRelease)) return 1;
            InputEvent event;
            event.kind = *kind;
            event.key = static_cast<std::uint16_t>(key.vkCode);
            if (*kind == EventKind::KeyPress) event.text = win32::text_for_key_press(key.vkCode, key.scanCode);
            deliver(std::move(event));
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_procedure(int code, WPARAM message, LPARAM data) noexcept {
    if (code == HC_ACTION) {
        if (std::optional<EventKind> kind = kind_of(mouse_messages, message)) {
            InputEvent event;
            event.kind = *kind;
            deliver(std::move(event));
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

struct InstalledHook {
    HHOOK handle = nullptr;
    InstalledHook() = default;
    InstalledHook(const InstalledHook&) = delete;
    InstalledHook& operator=(const InstalledHook&) = delete;
    ~InstalledHook() {
        if (handle != nullptr) UnhookWindowsHookEx(handle);
    }
};

struct CallbackRegistration {
    explicit CallbackRegistration(InputCallback* callback) { listening_callback = callback; }
    CallbackRegistration(const CallbackRegistration&) = delete;
    CallbackRegistration& operator=(const CallbackRegistration&) = delete;
    ~CallbackRegistration() { listening_callback = nullptr; }
};

}  // namespace

std::optional<ListenError> listen(InputCallback callback) {
    CallbackRegistration registration(&callback);
    const HINSTANCE module = GetModuleHandleA(nullptr);

    InstalledHook keyboard;
    keyboard.handle = SetWindowsHookExA(WH_KEYBOARD_LL, keyboard_procedure, module, 0);
    if (keyboard.handle == nullptr) return ListenError{"KeyboardHook", static_cast<std::int64_t>(GetLastError())};

    InstalledHook mouse;
    mouse.handle = SetWindowsHookExA(WH_MOUSE_LL, mouse_procedure, module, 0);
    if (mouse.handle == nullptr) return ListenError{"MouseHook", static_cast<std::int64_t>(GetLastError())};

    // The hooks are called from inside this wait; it ends with the first message posted here.
    MSG message;
    if (GetMessageA(&message, nullptr, 0, 0) == -1) {
        return ListenError{"MessageWait", static_cast<std::int64_t>(GetLastError())};
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
