// Process entry: everything happens in run().
#include "app/run.h"

int main() {
    vantrel::app::run();
    return 0;
}
