// Windows programs, terminals included, paste the clipboard on Ctrl+V.
#include "platform/paste_keys.h"

namespace vantrel::platform {

PasteKeys focused_window_paste_keys() { return control_v_paste(); }

void offer_for_paste(const PasteKeys&, std::string_view) {}

}  // namespace vantrel::platform
