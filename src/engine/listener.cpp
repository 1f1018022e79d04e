#include "engine/listener.h"

#include <string>

#include "engine/key_callback.h"
#include "engine/program_end.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/thread.h"

namespace vantrel::engine {

namespace {

// Watches the keyboard for the life of the process. A hook that cannot be installed is reported
// once and the program goes on without expansions.
void listener_thread() {
    if (auto failure = platform::listen(handle_key_event)) {
        platform::write_stdout_line("Error: " + platform::debug_form(*failure));
    }
}

}  // namespace

void start_listener() {
    run_at_program_end();
    auto started = platform::spawn_detached(listener_thread);
    if (!started) platform::fatal("failed to spawn thread: " + platform::debug_form(started.error()));
}

}  // namespace vantrel::engine
