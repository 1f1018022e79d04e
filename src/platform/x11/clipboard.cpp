// The clipboard operations on CLIPBOARD. Each runs on the clipboard service's thread; other
// threads wait for it. Opening for writing needs no lock on X11: setting is taking ownership.
#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/x11/detail/clipboard_calls.h"
#include "platform/x11/detail/latin1.h"
#include "platform/x11/detail/primary_loan.h"
#include "platform/x11/detail/selection_reader.h"
#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform {
namespace x11 {
namespace {

constexpr const char* kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};

std::string until_nul(std::string text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

Result<std::string, ClipboardError> decode_text(const SelectionData& data) {
    if (data.format != 8) {
        return Err{ClipboardError::Unreadable};
    }
    if (data.type == XCB_ATOM_STRING) {
        return until_nul(latin1_to_utf8(data.bytes));
    }
    return until_nul(data.bytes);
}

Result<std::string, ClipboardError> own_text(ClipboardService& service, const OwnedContent& content) {
    for (const char* name : kTextTargets) {
        const xcb_atom_t target = service.atom(name);
        for (const ServedTarget& served : content.targets) {
            if (served.target == target) {
                return decode_text(served.data);
            }
        }
    }
    return Err{ClipboardError::NoText};
}

Result<std::string, ClipboardError> read_text(ClipboardService& service) {
    if (service.broken()) {
        return Err{ClipboardError::Unreadable};
    }
    if (auto content = service.server().confirmed_content()) {
        return own_text(service, *content);
    }
    if (clipboard_owner(service) == XCB_NONE) {
        return Err{ClipboardError::NoText};
    }
    // Some owners hand their data out for any target asked for; what they list is what they hold.
    auto offered = read_target_opening(service, service.atoms().clipboard, service.atoms().targets);
    if (!offered.ok() && offered.error() != ReadFailure::Refused) {
        return Err{offered.error() == ReadFailure::NoAnswer ? ClipboardError::Occupied : ClipboardError::Unreadable};
    }
    const std::vector<xcb_atom_t> listed = offered.ok() ? atoms_of(offered.value()) : std::vector<xcb_atom_t>{};
    for (const char* name : kTextTargets) {
        const xcb_atom_t target = service.atom(name);
        if (offered.ok() && std::find(listed.begin(), listed.end(), target) == listed.end()) {
            continue;
        }
        auto answer = read_target(service, service.atoms().clipboard, target, kTransferStepWait);
        if (answer.ok()) {
            return decode_text(answer.value());
        }
        switch (answer.error()) {
            case ReadFailure::Refused:
                continue;
            case ReadFailure::NoAnswer:
                return Err{ClipboardError::Occupied};
            case ReadFailure::TooLarge:
            case ReadFailure::Broken:
                return Err{ClipboardError::Unreadable};
        }
    }
    return Err{ClipboardError::NoText};
}

}  // namespace
}  // namespace x11

OpenClipboard& OpenClipboard::operator=(OpenClipboard&& other) noexcept {
    if (this != &other) {
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

// Opening reserves nothing on X11, so there is nothing to close.
OpenClipboard::~OpenClipboard() = default;

Result<std::string, ClipboardError> clipboard_get_text() {
    return x11::on_service<std::string>(ClipboardError::Unreadable, x11::read_text);
}

Result<OpenClipboard, ClipboardError> clipboard_open() {
    x11::ClipboardService* service = x11::ClipboardService::instance();
    if (service == nullptr) {
        return Err{ClipboardError::Refused};
    }
    return OpenClipboard(service);
}

Result<ClipboardMark, ClipboardError> clipboard_set_text(OpenClipboard clipboard, std::string_view text) {
    return x11::own_through(std::move(clipboard), x11::text_targets(text));
}

bool clipboard_holds(ClipboardMark mark) {
    x11::ClipboardService* service = x11::ClipboardService::instance();
    if (service == nullptr || mark.value == 0) {
        return false;
    }
    auto holds = service->run([service, mark] {
        auto content = service->server().confirmed_content();
        return content != nullptr && content->mark == mark.value;
    });
    return holds.value_or(false);
}

void hand_clipboard_over() {
    // PRIMARY lent for a paste goes back first, while the service still runs.
    x11::return_primary_loan();
    x11::ClipboardService::shut_down_started();
}

}  // namespace vantrel::platform
