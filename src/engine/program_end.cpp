#include "engine/program_end.h"

#include "engine/restore_registry.h"
#include "platform/clipboard.h"
#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace vantrel::engine {

void end_input_and_clipboard() {
    platform::release_program_keys();
    platform::end_key_holds_for_good();
    restore_pending_clipboards();
    platform::close_key_sender();
    platform::hand_clipboard_over();
}

void run_at_program_end() {
    static const bool registered = [] {
        platform::at_program_end(end_input_and_clipboard);
        return true;
    }();
    (void)registered;
}

}  // namespace vantrel::engine
