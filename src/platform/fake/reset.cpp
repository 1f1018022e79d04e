#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::platform::fake {

void reset() {
    wait_idle();
    detail::clear_threads();
    detail::clear_listen();
    detail::clear_sent_keys();
    detail::clear_key_hold();
    detail::clear_clipboard();
    detail::clear_paste_keys();
    detail::clear_console();
    detail::clear_clock();
    detail::clear_end_steps();
}

}  // namespace vantrel::platform::fake
