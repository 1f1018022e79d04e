#pragma once
// Input that counts as the user's. SendInput marks its events as injected, so the key hold lets
// them through; under wine the display driver's entry for real input does not. Tests of the hold
// type through it.
#include <windows.h>

#include <cstdint>

namespace vantrel::win32_test {

using DriverInput = BOOL (*)(HWND, const INPUT*, const void*);

inline DriverInput driver_input() {
    static const DriverInput entry = [] {
        const HMODULE module = LoadLibraryA("win32u.dll");
        if (module == nullptr) return DriverInput{};
        return reinterpret_cast<DriverInput>(reinterpret_cast<void*>(GetProcAddress(module, "__wine_send_input")));
    }();
    return entry;
}

inline bool can_type_as_user() { return driver_input() != nullptr; }

inline bool user_key(std::uint16_t virtual_key, bool release, bool extended = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (release ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return driver_input() != nullptr && driver_input()(nullptr, &input, nullptr);
}

inline void user_tap(std::uint16_t virtual_key) {
    user_key(virtual_key, false);
    user_key(virtual_key, true);
}

inline bool user_mouse_move(LONG dx) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    input.mi.dx = dx;
    return driver_input() != nullptr && driver_input()(nullptr, &input, nullptr);
}

}  // namespace vantrel::win32_test
