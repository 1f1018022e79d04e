#include "engine/caret_walk.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::engine {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// Cluster starts at or after `marker`, walking back from the end, stopping once past `limit`.
// A marker inside a cluster (a combining mark right after it) counts from the cluster's end.
std::optional<std::size_t> count_clusters(std::string_view text, std::size_t marker, std::size_t limit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> clusters(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status)) return std::nullopt;
    ubrk_setUText(clusters.get(), utext.get(), &status);
    if (U_FAILURE(status)) return std::nullopt;

    std::size_t count = 0;
    std::int32_t at = static_cast<std::int32_t>(text.size());
    while (count <= limit) {
        const std::int32_t previous = ubrk_preceding(clusters.get(), at);
        if (previous == UBRK_DONE || previous < static_cast<std::int32_t>(marker)) break;
        ++count;
        at = previous;
    }
    return count;
}

std::optional<std::u16string> to_utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

// The direction of the arrow that walks back over text[marker..], or nothing when that text
// mixes directions. Paragraph directions follow the text view: the paragraph's first strong
// character, else the previous paragraph's direction, left to right at the start.
std::optional<CaretKey> backward_key(std::string_view text, std::size_t marker) {
    const std::optional<std::u16string> before = to_utf16(text.substr(0, marker));
    const std::optional<std::u16string> after = to_utf16(text.substr(marker));
    if (!before || !after) return std::nullopt;
    const std::u16string whole = *before + *after;
    const auto walk_start = static_cast<std::int32_t>(before->size());
    const auto length = static_cast<std::int32_t>(whole.size());

    UErrorCode status = U_ZERO_ERROR;
    BidiPtr paragraphs(ubidi_open());
    BidiPtr paragraph(ubidi_open());
    ubidi_setPara(paragraphs.get(), whole.data(), length, UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;

    UBiDiLevel direction = 0;
    std::optional<UBiDiLevel> walked_direction;
    const std::int32_t count = ubidi_countParagraphs(paragraphs.get());
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t start = 0;
        std::int32_t limit = 0;
        ubidi_getParagraphByIndex(paragraphs.get(), i, &start, &limit, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
        const UBiDiDirection own = ubidi_getBaseDirection(whole.data() + start, limit - start);
        if (own != UBIDI_NEUTRAL) direction = own == UBIDI_RTL ? 1 : 0;
        if (limit <= walk_start) continue;

        ubidi_setPara(paragraph.get(), whole.data() + start, limit - start, direction, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
        if (walked_direction && *walked_direction != direction) return std::nullopt;
        walked_direction = direction;
        // A run of the other direction inside the walk is shown reversed: arrow presses then
        // visit the characters out of order.
        for (std::int32_t at = std::max(walk_start, start); at < limit; ++at) {
            if (ubidi_getLevelAt(paragraph.get(), at - start) != direction) return std::nullopt;
        }
    }
    return walked_direction.value_or(0) == 1 ? CaretKey::Right : CaretKey::Left;
}

}  // namespace

CaretWalk walk_back_to(std::string_view text, std::size_t marker, std::size_t limit) {
    CaretWalk walk;
    if (marker >= text.size()) return walk;
    const std::optional<std::size_t> clusters = count_clusters(text, marker, limit);
    if (!clusters) {
        walk.stays = CaretStays::NotSegmented;
        return walk;
    }
    walk.clusters = *clusters;
    if (walk.clusters == 0) return walk;
    if (walk.clusters > limit) {
        walk.stays = CaretStays::TooFar;
        return walk;
    }
    const std::optional<CaretKey> key = backward_key(text, marker);
    if (!key) {
        walk.stays = CaretStays::MixedDirections;
        return walk;
    }
    walk.key = *key;
    walk.moves = walk.clusters;
    return walk;
}

}  // namespace vantrel::engine
