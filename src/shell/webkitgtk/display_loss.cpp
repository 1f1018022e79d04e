// GTK owns the process-wide Xlib error handlers of its display; ours wraps its IO handler, which
// ends the program, so the line is out before it does.
#include "shell/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/console.h"

namespace vantrel::shell {
namespace {

std::string* display_loss_line = nullptr;
XIOErrorHandler toolkit_io_error = nullptr;

int on_display_lost(Display* display) {
    if (display_loss_line != nullptr) platform::write_stderr_line(*display_loss_line);
    if (toolkit_io_error != nullptr) return toolkit_io_error(display);
    _exit(1);
}

}  // namespace

void report_display_loss(std::string line) {
    display_loss_line = new std::string(std::move(line));  // read while the program ends: never freed
    toolkit_io_error = XSetIOErrorHandler(on_display_lost);
}

}  // namespace vantrel::shell
