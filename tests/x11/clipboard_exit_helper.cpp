// Puts its argument on the clipboard and ends as the program does when its window closes.
#include <cstdio>
#include <cstdlib>

#include "engine/program_end.h"
#include "platform/clipboard.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    vantrel::engine::run_at_program_end();
    auto opened = vantrel::platform::clipboard_open();
    if (!opened || !vantrel::platform::clipboard_set_text(std::move(opened.value()), argv[1])) {
        return 1;
    }
    std::puts("set");
    std::fflush(stdout);
    std::quick_exit(0);
}
