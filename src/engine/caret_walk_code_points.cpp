// Where no cluster library is linked (the Windows cross-build): one press per character after
// the marker, carriage returns not counted, always on the Left Arrow.
#include <algorithm>

#include "engine/caret_walk.h"
#include "engine/utf8_text.h"

namespace vantrel::engine {

CaretWalk walk_back_to(std::string_view text, std::size_t marker, std::size_t limit) {
    CaretWalk walk;
    if (marker >= text.size()) return walk;
    const std::string_view after = text.substr(marker);
    walk.clusters = count_characters(after) - static_cast<std::size_t>(std::count(after.begin(), after.end(), '\r'));
    if (walk.clusters > limit) {
        walk.stays = CaretStays::TooFar;
        return walk;
    }
    walk.moves = walk.clusters;
    return walk;
}

}  // namespace vantrel::engine
