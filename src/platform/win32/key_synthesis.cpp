// synthesize_key: one keyboard INPUT record per SendInput call.
#include <windows.h>

#include "platform/keyboard.h"

namespace vantrel::platform {

bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = 0;
    input.ki.dwFlags = direction == KeyDirection::Release ? KEYEVENTF_KEYUP : 0;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

}  // namespace vantrel::platform
