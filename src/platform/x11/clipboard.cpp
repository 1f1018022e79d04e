// The clipboard operations on CLIPBOARD. Each runs on the clipboard service's thread; other
// threads wait for it. Opening for writing needs no lock on X11: setting is taking ownership.
#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/x11/clipboard_content.h"
#include "platform/x11/clipboard_service.h"
#include "platform/x11/latin1.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/selection_server.h"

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

// The atoms of a TARGETS answer; empty when it holds no 32-bit list.
std::vector<xcb_atom_t> atoms_of(const SelectionData& data) {
    if (data.format != 32) {
        return {};
    }
    std::vector<xcb_atom_t> atoms(data.bytes.size() / 4);
    std::memcpy(atoms.data(), data.bytes.data(), atoms.size() * 4);
    return atoms;
}

xcb_window_t clipboard_owner(ClipboardService& service) {
    xcb_connection_t* c = service.connection();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, service.atoms().clipboard), nullptr));
    return owner ? owner->owner : XCB_NONE;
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

// Takes `data`'s bytes over rather than copying them: they can be tens of MB.
ClipboardItem item_of(ClipboardService& service, xcb_atom_t target, SelectionData data) {
    ClipboardItem item = to_item(TargetData{service.name_of(target), service.name_of(data.type), data.format, {}});
    item.bytes = std::move(data.bytes);
    return item;
}

Result<ClipboardSnapshot, ClipboardError> read_snapshot(ClipboardService& service) {
    if (service.broken()) {
        return Err{ClipboardError::Unreadable};
    }
    ClipboardSnapshot snapshot;
    if (auto content = service.server().confirmed_content()) {
        for (const ServedTarget& served : content->targets) {
            snapshot.items.push_back(item_of(service, served.target, served.data));
        }
        return snapshot;
    }
    if (clipboard_owner(service) == XCB_NONE) {
        return snapshot;
    }
    // The list of targets and everything but the plain text share one short budget; the text is
    // timed by its transfer's progress alone, so a large text from an owner that answers comes
    // back whole. Its transfer time does not count against the budget of the rest.
    const Clock::time_point started = Clock::now();
    auto offered = read_target_opening(service, service.atoms().clipboard, service.atoms().targets,
                                       ReadLimits{started + kSnapshotBudget, kSnapshotByteCap});
    if (!offered.ok()) {
        return Err{offered.error() == ReadFailure::NoAnswer ? ClipboardError::Occupied : ClipboardError::Unreadable};
    }
    if (offered.value().format != 32) {
        return Err{ClipboardError::Unreadable};
    }

    struct Wanted {
        xcb_atom_t target;
        int priority;
    };
    std::vector<Wanted> wanted;
    std::unordered_set<xcb_atom_t> seen;
    for (xcb_atom_t target : atoms_of(offered.value())) {
        if (!seen.insert(target).second) {
            continue;
        }
        const std::string name = service.name_of(target);
        if (!name.empty() && !is_snapshot_skipped(name)) {
            wanted.push_back({target, snapshot_priority(name)});
        }
    }
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Wanted& a, const Wanted& b) { return a.priority < b.priority; });

    std::size_t kept = 0;
    bool text_offered = false;
    bool text_kept = false;
    bool other_missing = false;
    Clock::duration text_time{};
    for (const Wanted& one : wanted) {
        const bool plain_text = one.priority == kPlainTextPriority;
        const bool reading_text = plain_text && !text_kept;
        const Clock::time_point deadline =
            reading_text ? Clock::now() + kSnapshotTextCeiling : started + kSnapshotBudget + text_time;
        text_offered = text_offered || plain_text;
        if (Clock::now() >= deadline) {
            other_missing = other_missing || !plain_text;
            continue;
        }
        const Clock::time_point asked = Clock::now();
        auto data = read_target(service, service.atoms().clipboard, one.target, kTransferStepWait,
                                ReadLimits{deadline, kSnapshotByteCap - kept});
        if (reading_text) {
            text_time += Clock::now() - asked;
        }
        if (data.ok()) {
            kept += data.value().bytes.size();
            snapshot.items.push_back(item_of(service, one.target, std::move(data.value())));
            text_kept = text_kept || plain_text;
        } else if (data.error() != ReadFailure::Refused && !plain_text) {
            // A target the owner listed but will not give was never content; one it could not
            // give in time or in size is lost.
            other_missing = true;
        }
    }
    // Another encoding of a text already kept is no loss: the text is served again in all of them.
    snapshot.incomplete = (text_offered && !text_kept) || other_missing;
    return snapshot;
}

std::optional<ServedTarget> served_target(ClipboardService& service, TargetData&& data) {
    const xcb_atom_t target = service.atom(data.target);
    const xcb_atom_t type = service.atom(data.type);
    if (target == XCB_NONE || type == XCB_NONE) {
        return std::nullopt;
    }
    return ServedTarget{target, SelectionData{type, data.format, std::move(data.bytes)}};
}

// Moves the bytes out of `content`: a restored snapshot can be tens of MB.
Result<ClipboardMark, ClipboardError> own(ClipboardService& service, std::vector<TargetData>& content) {
    if (service.broken()) {
        return Err{ClipboardError::Refused};
    }
    std::vector<ServedTarget> targets;
    for (TargetData& data : content) {
        std::optional<ServedTarget> served = served_target(service, std::move(data));
        if (!served) {
            return Err{ClipboardError::Refused};
        }
        targets.push_back(std::move(*served));
    }
    const std::optional<std::uint64_t> mark = service.server().take_ownership(std::move(targets));
    if (!mark) {
        return Err{ClipboardError::Refused};
    }
    return ClipboardMark{*mark};
}

template <typename T>
Result<T, ClipboardError> on_service(ClipboardError if_unavailable,
                                     Result<T, ClipboardError> (*operation)(ClipboardService&)) {
    ClipboardService* service = ClipboardService::instance();
    if (service == nullptr) {
        return Err{if_unavailable};
    }
    auto result = service->run([service, operation] { return operation(*service); });
    if (!result) {
        return Err{if_unavailable};
    }
    return std::move(*result);
}

Result<ClipboardMark, ClipboardError> own_through(OpenClipboard clipboard, std::vector<TargetData> content) {
    auto* service = static_cast<ClipboardService*>(clipboard.release());
    if (service == nullptr) {
        return Err{ClipboardError::Occupied};
    }
    auto result = service->run([service, &content] { return own(*service, content); });
    if (!result) {
        return Err{ClipboardError::Refused};
    }
    return std::move(*result);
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
    return x11::on_service<std::string>(ClipboardError::Unreadable, &x11::read_text);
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

Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot() {
    return x11::on_service<ClipboardSnapshot>(ClipboardError::Unreadable, &x11::read_snapshot);
}

Result<ClipboardMark, ClipboardError> clipboard_restore(OpenClipboard clipboard, const ClipboardSnapshot& snapshot) {
    std::vector<x11::TargetData> content;
    for (const ClipboardItem& item : snapshot.items) {
        std::optional<x11::TargetData> data = x11::from_item(item);
        if (!data) {
            return Err{ClipboardError::Refused};
        }
        content.push_back(std::move(*data));
    }
    return x11::own_through(std::move(clipboard), std::move(content));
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

}  // namespace vantrel::platform
