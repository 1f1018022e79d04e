#pragma once
// Global keyboard observation and key synthesis.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vantrel::platform {

enum class EventKind {
    KeyPress,
    KeyRelease,
    MouseButtonPress,
    MouseButtonRelease,
    MouseMove,
    MouseWheel,
};

// Keys are identified by their Windows virtual-key codes on every platform.
namespace vk {
inline constexpr std::uint16_t Back = 0x08;
inline constexpr std::uint16_t Return = 0x0D;
inline constexpr std::uint16_t Space = 0x20;
inline constexpr std::uint16_t Left = 0x25;
inline constexpr std::uint16_t Right = 0x27;
inline constexpr std::uint16_t Insert = 0x2D;
inline constexpr std::uint16_t V = 0x56;
inline constexpr std::uint16_t LShift = 0xA0;
inline constexpr std::uint16_t LControl = 0xA2;
}  // namespace vk

// Shift, Ctrl, Alt and the system keys, left, right or either: the keys that combine with others.
bool is_modifier_key(std::uint16_t virtual_key);

struct InputEvent {
    EventKind kind = EventKind::KeyPress;
    std::uint16_t key = 0;            // key presses and releases only
    std::optional<std::string> text;  // UTF-8 text a key press produces; absent otherwise
};

// Why listen could not start. `hook` is a short CamelCase name of the part that failed
// (e.g. "KeyboardHook", "MouseHook", "Display", "RecordExtension"); `code` is the system's
// error code for it.
struct ListenError {
    std::string hook;
    std::int64_t code = 0;
};

// "KeyboardHook(1428)": names the failed part and gives the code in decimal.
std::string debug_form(const ListenError& error);

using InputCallback = std::function<void(InputEvent)>;

// Installs the global hooks and waits on the calling thread, calling `callback` once per input
// event, one at a time, in order, on this thread. Fails without waiting when a hook cannot be
// installed. Returns nullopt only when the wait ends without failure.
std::optional<ListenError> listen(InputCallback callback);

enum class KeyDirection { Press, Release };

// Sends one key event. Returns false when the system did not accept it; never throws.
bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction);

struct KeyStroke {
    std::uint16_t virtual_key = 0;
    KeyDirection direction = KeyDirection::Press;
};

// Sends the strokes as one batch (one flush, one SendInput), so that a program that ends
// meanwhile cannot leave one of its keys down. Returns false when the system did not accept all.
bool synthesize_keys(std::span<const KeyStroke> strokes);

// For the program's end: releases every key pressed through synthesize_key(s) and not released
// yet (a run cut off in the middle of its chord), and refuses every key sent after it, so that
// nothing is left down. Safe to call more than once, and when no key was ever sent.
void release_program_keys();

// For the program's end, after release_program_keys: lets go of the key sender's link to the
// system (its display connection), once the server has every release.
void close_key_sender();

}  // namespace vantrel::platform
