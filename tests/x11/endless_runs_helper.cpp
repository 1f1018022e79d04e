// Runs expansions one after another until it is killed: a long trigger, so that most of a run is
// its Backspaces, then the paste. Says "run" as each run begins, so the test can pick its moment.
#include <cstdio>

#include "engine/paste_run.h"

int main() {
    for (;;) {
        std::puts("run");
        std::fflush(stdout);
        vantrel::engine::expand_snippet("/assinatura-completa-longa", "colado pela expansão");
    }
}
