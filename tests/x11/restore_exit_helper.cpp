// Runs one expansion and ends, as the program does when its window closes, before the second
// after which the clipboard's earlier content would have been put back.
#include <cstdio>
#include <cstdlib>

#include "engine/paste_run.h"

int main() {
    vantrel::engine::expand_snippet("/x", "colado pela expansão");
    std::puts("pasted");
    std::fflush(stdout);
    std::quick_exit(0);
}
