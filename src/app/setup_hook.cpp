/*
 * Starts the listener, then leaves a single clipboard read to a detached thread, so that a slow
 * clipboard does not hold up the hook.
 */
#include "app/setup_hook.h"

#include "engine/listener.h"
#include "platform/clipboard.h"
#include "platform/thread.h"

namespace vantrel::app {

Result<Ok, std::string> setup_hook(shell::AppHandle&) {
    engine::start_listener();
    auto warm_up = platform::spawn_detached(warm_clipboard);
    if (!warm_up) platform::fatal("failed to spawn thread: " + platform::debug_form(warm_up.error()));
    return Ok{};
}

void warm_clipboard() { (void)platform::clipboard_get_text(); }

}  // namespace vantrel::app
