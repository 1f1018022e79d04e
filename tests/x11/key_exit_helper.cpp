// Holds Ctrl and V down, as a paste does between its press and release, and ends there as the
// program does when its window closes.
#include <cstdio>
#include <cstdlib>

#include "platform/keyboard.h"

int main() {
    using vantrel::platform::KeyDirection;
    namespace vk = vantrel::platform::vk;
    if (!vantrel::platform::synthesize_key(vk::LControl, KeyDirection::Press) ||
        !vantrel::platform::synthesize_key(vk::V, KeyDirection::Press)) {
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    std::quick_exit(0);
}
