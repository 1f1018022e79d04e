#include "platform/paste_keys.h"

#include <initializer_list>
#include <iterator>

namespace vantrel::platform {
namespace {

// The modifiers go down in order, the key is tapped, the modifiers come up in reverse order.
std::vector<KeyStroke> chord_of(std::initializer_list<std::uint16_t> modifiers, std::uint16_t key) {
    std::vector<KeyStroke> chord;
    for (std::uint16_t modifier : modifiers) chord.push_back({modifier, KeyDirection::Press});
    chord.push_back({key, KeyDirection::Press});
    chord.push_back({key, KeyDirection::Release});
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        chord.push_back({*it, KeyDirection::Release});
    }
    return chord;
}

}  // namespace

PasteKeys control_v_paste() { return {chord_of({vk::LControl}, vk::V), false}; }

PasteKeys control_shift_v_paste() { return {chord_of({vk::LControl, vk::LShift}, vk::V), false}; }

PasteKeys shift_insert_paste() { return {chord_of({vk::LShift}, vk::Insert), true}; }

}  // namespace vantrel::platform
