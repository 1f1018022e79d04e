#pragma once
// How the caret gets from the end of the pasted text back to the caret marker's place: one arrow
// press per grapheme cluster (what the user sees as one character, a CR LF line break included),
// on the arrow that moves backwards through the text's writing direction.
#include <cstddef>
#include <string_view>

namespace vantrel::engine {

enum class CaretKey { Left, Right };

// Why the caret stays at the end of the pasted text.
enum class CaretStays {
    No,
    TooFar,            // more presses than a run may take
    MixedDirections,   // left-to-right and right-to-left text after the marker: no press count fits
    NotSegmented,      // the text could not be split into clusters
};

struct CaretWalk {
    std::size_t moves = 0;  // presses of `key`; 0 when the caret stays
    CaretKey key = CaretKey::Left;
    CaretStays stays = CaretStays::No;
    // Grapheme clusters after the marker, counted up to one past `limit`.
    std::size_t clusters = 0;
};

// `marker` is a byte offset into `text`; bytes that are not valid UTF-8 count as replacement
// characters.
CaretWalk walk_back_to(std::string_view text, std::size_t marker, std::size_t limit);

}  // namespace vantrel::engine
