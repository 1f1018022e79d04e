#include <mutex>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_paste_keys.h"

namespace vantrel::platform {
namespace {

struct FakePasteKeys {
    std::mutex lock;
    PasteKeys keys = control_v_paste();
    std::vector<fake::PrimaryOffer> offers;
};

FakePasteKeys& paste_state() {
    // Never destroyed: detached run threads may still ask during exit.
    static auto* value = new FakePasteKeys();
    return *value;
}

}  // namespace

PasteKeys focused_window_paste_keys() {
    std::lock_guard lock(paste_state().lock);
    return paste_state().keys;
}

void offer_for_paste(const PasteKeys& keys, std::string_view text) {
    if (!keys.from_primary) return;
    std::lock_guard lock(paste_state().lock);
    paste_state().offers.push_back({fake::detail::thread_now(), std::string(text)});
}

namespace fake {

void set_paste_keys(PasteKeys keys) {
    std::lock_guard lock(paste_state().lock);
    paste_state().keys = std::move(keys);
}

std::vector<PrimaryOffer> primary_offers() {
    std::lock_guard lock(paste_state().lock);
    return paste_state().offers;
}

namespace detail {
void clear_paste_keys() {
    std::lock_guard lock(paste_state().lock);
    paste_state().keys = control_v_paste();
    paste_state().offers.clear();
}
}  // namespace detail

}  // namespace fake
}  // namespace vantrel::platform
