// Holds Ctrl and V down, as a paste does between its press and release, and ends there as the
// program does when its window closes.
#include <cstdio>
#include <cstdlib>

#include "engine/program_end.h"
#include "platform/keyboard.h"

int main() {
    vantrel::engine::run_at_program_end();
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
