// The clipboard's whole content: every target its owner offers, read within a budget, and put
// back byte for byte.
#include <algorithm>
#include <unordered_set>

#include "platform/clipboard.h"
#include "platform/x11/detail/clipboard_calls.h"
#include "platform/x11/detail/selection_reader.h"
#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform {
namespace x11 {
namespace {

// Takes `data`'s bytes over rather than copying them: they can be tens of MB.
ClipboardItem item_of(ClipboardService& service, xcb_atom_t target, SelectionData data) {
    ClipboardItem item = to_item(TargetData{service.name_of(target), service.name_of(data.type), data.format, {}});
    item.bytes = std::move(data.bytes);
    return item;
}

}  // namespace

Result<ClipboardSnapshot, ClipboardError> read_snapshot(ClipboardService& service, SelectionServer& server,
                                                        Clock::time_point ceiling) {
    if (service.broken()) {
        return Err{ClipboardError::Unreadable};
    }
    const xcb_atom_t selection = server.selection();
    ClipboardSnapshot snapshot;
    if (auto content = server.confirmed_content()) {
        for (const ServedTarget& served : content->targets) {
            snapshot.items.push_back(item_of(service, served.target, served.data));
        }
        return snapshot;
    }
    if (selection_owner(service, selection) == XCB_NONE) {
        return snapshot;
    }
    // The list of targets and everything but the plain text share one short budget; the text is
    // timed by its transfer's progress alone, so a large text from an owner that answers comes
    // back whole. Its transfer time does not count against the budget of the rest.
    // Nothing runs past the caller's ceiling, the text included.
    const Clock::time_point started = Clock::now();
    auto offered = read_target_opening(service, selection, service.atoms().targets,
                                       ReadLimits{std::min(started + kSnapshotBudget, ceiling), kSnapshotByteCap});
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
        const Clock::time_point deadline = std::min(
            ceiling, reading_text ? Clock::now() + kSnapshotTextCeiling : started + kSnapshotBudget + text_time);
        text_offered = text_offered || plain_text;
        if (Clock::now() >= deadline) {
            other_missing = other_missing || !plain_text;
            continue;
        }
        const Clock::time_point asked = Clock::now();
        auto data = read_target(service, selection, one.target, kTransferStepWait,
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

Result<std::vector<TargetData>, ClipboardError> content_of(const ClipboardSnapshot& snapshot) {
    std::vector<TargetData> content;
    for (const ClipboardItem& item : snapshot.items) {
        std::optional<TargetData> data = from_item(item);
        if (!data) {
            return Err{ClipboardError::Refused};
        }
        content.push_back(std::move(*data));
    }
    return content;
}

}  // namespace x11

Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot(std::uint32_t budget_ms) {
    const x11::Clock::time_point ceiling = x11::Clock::now() + std::chrono::milliseconds(budget_ms);
    return x11::on_service<ClipboardSnapshot>(ClipboardError::Unreadable, [ceiling](x11::ClipboardService& service) {
        return x11::read_snapshot(service, service.server(), ceiling);
    });
}

Result<ClipboardMark, ClipboardError> clipboard_restore(OpenClipboard clipboard, const ClipboardSnapshot& snapshot) {
    auto content = x11::content_of(snapshot);
    if (!content) {
        return Err{content.error()};
    }
    return x11::own_through(std::move(clipboard), std::move(content.value()));
}

}  // namespace vantrel::platform
