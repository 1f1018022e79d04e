#include "app/setup_hook.h"

#include "engine/listener.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "platform/thread.h"
#include "shell/display_loss.h"

namespace vantrel::app {

Result<Ok, std::string> setup_hook(shell::AppHandle&) {
    // The toolkit ends the program at once when the display goes; the line must be out first.
    // Code 1 is the connection error, as the listener reports the same loss.
    shell::report_display_loss("Error: " + platform::debug_form(platform::ListenError{"Display", 1}));
    engine::start_listener();
    auto warm_up = platform::spawn_detached(warm_clipboard);
    if (!warm_up) platform::fatal("failed to spawn thread: " + platform::debug_form(warm_up.error()));
    return Ok{};
}

void warm_clipboard() { (void)platform::clipboard_get_text(); }

}  // namespace vantrel::app
