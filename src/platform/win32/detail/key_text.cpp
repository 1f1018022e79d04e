#include "platform/win32/detail/key_text.h"

#include <windows.h>

#include <array>

#include "platform/win32/detail/utf16.h"

namespace vantrel::platform::win32 {
namespace {

// The hook thread's own key state (GetKeyboardState) lags behind the system's, so the state is
// read key by key from the asynchronous one. Only keys that change what a key types matter.
constexpr std::array<int, 9> modifier_keys = {
    VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU,
};
constexpr std::array<int, 3> toggle_keys = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};

std::array<BYTE, 256> current_keyboard_state() {
    std::array<BYTE, 256> state{};
    for (int key : modifier_keys) {
        if (GetAsyncKeyState(key) & 0x8000) state[static_cast<std::size_t>(key)] = 0x80;
    }
    for (int key : toggle_keys) {
        if (GetKeyState(key) & 0x0001) state[static_cast<std::size_t>(key)] |= 0x01;
    }
    return state;
}

HKL foreground_layout() {
    // A null foreground window gives thread 0, which asks for this thread's own layout.
    const DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    return GetKeyboardLayout(thread);
}

// Leaves the system's dead-key state alone, so that an accent the user types still combines
// with the next letter in the application.
constexpr UINT keep_keyboard_state = 0x4;

// At most seven UTF-16 units of text per key.
constexpr int max_text_units = 7;

}  // namespace

std::optional<std::string> text_for_key_press(std::uint32_t virtual_key, std::uint32_t scan_code) {
    const std::array<BYTE, 256> state = current_keyboard_state();
    std::array<wchar_t, max_text_units + 1> buffer{};
    const int units = ToUnicodeEx(virtual_key, scan_code, state.data(), buffer.data(), max_text_units,
                                  keep_keyboard_state, foreground_layout());
    if (units <= 0) return std::nullopt;  // no character, or a dead key (negative)
    return utf16_to_utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(units)));
}

}  // namespace vantrel::platform::win32
