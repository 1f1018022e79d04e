/*
 * Turns a clipboard error into its enumerator's name; a value outside the enum falls past the
 * switch and gives "Unknown".
 */
#include "platform/clipboard.h"

namespace vantrel::platform {

const char* to_string(ClipboardError error) {
    switch (error) {
        case ClipboardError::Occupied: return "Occupied";
        case ClipboardError::NoText: return "NoText";
        case ClipboardError::Unreadable: return "Unreadable";
        case ClipboardError::Refused: return "Refused";
    }
    return "Unknown";
}

}  // namespace vantrel::platform
