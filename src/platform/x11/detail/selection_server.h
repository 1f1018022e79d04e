#pragma once
// Owning a selection (CLIPBOARD, or PRIMARY for a paste from it): answers other programs' requests
// for the content we set, sends large data in INCR steps, and notices when another program takes
// the selection over.
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/detail/selection_data.h"

namespace vantrel::platform::x11 {

class ClipboardService;
struct ClipboardAtoms;

class SelectionServer {
public:
    // `which`: the selection's atom among the service's atoms.
    SelectionServer(ClipboardService& service, xcb_atom_t ClipboardAtoms::*which) : service_(service), which_(which) {}

    xcb_atom_t selection() const;

    // Takes the selection with `targets` as its content; the content's mark, or nullopt when the
    // server did not make us the owner.
    std::optional<std::uint64_t> take_ownership(std::vector<ServedTarget> targets);

    // Our content while the server still names our window the owner (asked, not assumed).
    std::shared_ptr<const OwnedContent> confirmed_content();

    void handle_event(const xcb_generic_event_t& event);

    bool transfers_pending() const { return !transfers_.empty(); }
    std::optional<Clock::time_point> next_deadline() const;
    // Drops INCR transfers whose requestor stopped reading.
    void expire(Clock::time_point now);

private:
    struct IncrTransfer {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        std::shared_ptr<const OwnedContent> content;
        std::size_t target_index = 0;
        std::size_t offset = 0;
        Clock::time_point deadline;
    };

    void handle_request(const xcb_selection_request_event_t& request);
    bool convert(const OwnedContent& content, const std::shared_ptr<const OwnedContent>& shared,
                 xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, bool in_multiple);
    bool convert_multiple(const OwnedContent& content, const std::shared_ptr<const OwnedContent>& shared,
                          xcb_window_t requestor, xcb_atom_t property);
    void start_incr(const std::shared_ptr<const OwnedContent>& shared, std::size_t index, xcb_window_t requestor,
                    xcb_atom_t property);
    void continue_incr(xcb_window_t window, xcb_atom_t property);
    void stop_watching(xcb_window_t requestor);

    ClipboardService& service_;
    xcb_atom_t ClipboardAtoms::*which_;
    std::shared_ptr<const OwnedContent> content_;
    std::uint64_t last_mark_ = 0;
    std::vector<IncrTransfer> transfers_;
};

}  // namespace vantrel::platform::x11
