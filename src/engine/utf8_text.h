#pragma once
// Counting and cutting UTF-8 text by characters (Unicode scalar values). Text from the keyboard
// is not validated, so nothing here assumes it is well formed: a character is a lead byte and
// the continuation bytes after it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::engine {

inline bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

inline std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) count += is_continuation_byte(byte) ? 0 : 1;
    return count;
}

// Removes the last character: its lead byte and up to three continuation bytes.
inline void remove_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t cut = text.size() - 1;
    while (cut > 0 && text.size() - cut < 4 && is_continuation_byte(text[cut])) --cut;
    text.resize(cut);
}

// Removes the first `count` characters; the whole text when it has no more than that.
inline void remove_first_characters(std::string& text, std::size_t count) {
    std::size_t cut = 0;
    for (std::size_t seen = 0; cut < text.size(); ++cut) {
        if (!is_continuation_byte(text[cut]) && seen++ == count) break;
    }
    text.erase(0, cut);
}

}  // namespace vantrel::engine
