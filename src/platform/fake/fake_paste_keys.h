#pragma once
// Control of the fake focused window's paste keys, for tests (reset() sets Ctrl+V back).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paste_keys.h"

namespace vantrel::platform::fake {

// What focused_window_paste_keys gives from now on.
void set_paste_keys(PasteKeys keys);

// The texts offered for a paste from PRIMARY, with the virtual time of each offer.
struct PrimaryOffer {
    std::uint64_t at_ms = 0;
    std::string text;
};
std::vector<PrimaryOffer> primary_offers();

}  // namespace vantrel::platform::fake
