// A whole expansion into a focused EDIT control: typed keys reach the engine through the hooks,
// the run's Backspaces, Ctrl+V and Left Arrows reach the control, and the clipboard's earlier
// content comes back afterwards. Keys the user types during the run wait for it and follow it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "engine/key_callback.h"
#include "engine/state.h"
#include "platform/keyboard.h"
#include "check.h"
#include "user_input.h"

using vantrel::win32_test::run_case;
namespace engine = vantrel::engine;
namespace platform = vantrel::platform;

namespace {

using Clock = std::chrono::steady_clock;

// Handles this thread's window messages until `done` holds or the time is up.
template <typename Condition>
bool pump_until(Condition done, std::chrono::milliseconds limit) {
    // The condition is tested before the time, so one that comes true during the last round still
    // counts. The limit can be overrun by about one round of messages.
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        MSG message;
        // The EDIT control belongs to this thread, so typed characters, pastes and arrow keys take
        // effect only while messages are handled here.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return true;
}

void pump_for(std::chrono::milliseconds time) {
    // The condition never holds, so this runs for the full time and the result carries no
    // information.
    pump_until([] { return false; }, time);
}

std::wstring text_of(HWND edit) {
    // One extra character for the terminator that GetWindowTextW writes; its return value leaves
    // that out, and the resize drops it again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

DWORD caret_of(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // With a selection there is no single caret position, so a value that no expected position
    // equals is returned.
    return start == end ? start : 0xFFFFFFFF;
}

// Each key gets its press, its release and 10 ms of message handling, so the keys reach the hooks
// and the control as separate strokes in order.
void type_keys(const std::vector<std::uint16_t>& keys) {
    for (std::uint16_t key : keys) {
        platform::synthesize_key(key, platform::KeyDirection::Press);
        platform::synthesize_key(key, platform::KeyDirection::Release);
        pump_for(std::chrono::milliseconds(10));
    }
}

// The user's taps of the letter keys of `letters` (capitals: virtual keys), then Space and "ok".
std::vector<std::pair<std::uint16_t, bool>> taps_then_ok(const std::string& letters) {
    std::vector<std::pair<std::uint16_t, bool>> keys;
    for (char letter : letters + " OK") {
        const std::uint16_t key = letter == ' ' ? std::uint16_t{VK_SPACE} : static_cast<std::uint16_t>(letter);
        keys.push_back({key, false});
        keys.push_back({key, true});
    }
    return keys;
}

struct RawItem {
    UINT format;
    std::string bytes;
};

// The test opens the clipboard with its window, as a program does: such an opening keeps the
// run's own openings (without a window) out until it closes.
void place_raw(HWND owner, const std::vector<RawItem>& items) {
    // Gives up quietly when the clipboard is occupied. Callers see the outcome only by reading the
    // content back.
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    for (const RawItem& item : items) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, item.bytes.size());
        std::memcpy(GlobalLock(block), item.bytes.data(), item.bytes.size());
        GlobalUnlock(block);
        // After this the block belongs to the system and must not be freed here.
        SetClipboardData(item.format, block);
    }
    CloseClipboard();
}

std::optional<std::string> read_raw(HWND owner, UINT format) {
    if (!OpenClipboard(owner)) return std::nullopt;
    std::optional<std::string> bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const char* source = static_cast<const char*>(GlobalLock(data))) {
            bytes = std::string(source, GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

// Includes the terminating NUL, hence the size + 1, because CF_UNICODETEXT data has to end with
// one.
std::string utf16_bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

int main() {
    HWND window = CreateWindowExW(0, L"STATIC", L"Vantrel test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    // Scrolls, so a long expansion is taken instead of refused at the edit's bottom.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 380, 150, window,
                                nullptr, nullptr, nullptr);
    CHECK(window != nullptr && edit != nullptr);
    SetForegroundWindow(window);
    SetFocus(edit);
    pump_for(std::chrono::milliseconds(100));

    // The hook's events go to the engine's key callback; the first one shows the hooks are in.
    std::atomic<bool> listening = false;
    std::thread listener([&] {
        platform::listen([&](platform::InputEvent event) {
            listening = true;
            engine::handle_key_event(std::move(event));
        });
    });
    listener.detach();
    for (int attempt = 0; attempt < 200 && !listening; ++attempt) {
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        move.mi.dx = attempt % 2 == 0 ? 1 : -1;
        SendInput(1, &move, sizeof move);
        pump_for(std::chrono::milliseconds(50));
    }
    CHECK(listening);
    if (!listening) return vantrel::win32_test::exit_code();

    const UINT private_format = RegisterClipboardFormatA("Vantrel Test Bytes");
    const std::vector<RawItem> users_clipboard = {
        {CF_UNICODETEXT, utf16_bytes(L"the user's text")},
        {private_format, std::string("\x00\x01\x02\xFF\x00", 5)},
    };

    run_case("a typed trigger and Space leave the expansion, with the caret at the marker", [&] {
        place_raw(window, users_clipboard);
        engine::update_snippets_state({{"xsig", "Ol\xc3\xa1, {{cursor}}mundo"}});
        type_keys({'A', 'B', platform::vk::Space, 'X', 'S', 'I', 'G', platform::vk::Space});
        const std::wstring expected = L"ab Ol\u00e1, mundo";
        const bool expanded = pump_until(
            [&] { return text_of(edit) == expected && caret_of(edit) == 8; }, std::chrono::seconds(15));
        CHECK(expanded);
        if (!expanded) {
            std::printf("  edit holds \"%ls\", caret at %lu\n", text_of(edit).c_str(), caret_of(edit));
        }
    });

    run_case("the clipboard's earlier content comes back after the run", [&] {
        const bool restored = pump_until(
            [&] {
                for (const RawItem& item : users_clipboard) {
                    if (read_raw(window, item.format) != item.bytes) return false;
                }
                return true;
            },
            std::chrono::seconds(15));
        CHECK(restored);
        if (!restored) {
            std::printf("  clipboard sequence %lu, formats:", GetClipboardSequenceNumber());
            if (OpenClipboard(window)) {
                for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) std::printf(" %u", f);
                CloseClipboard();
            }
            std::printf("\n");
        }
    });

    struct TypedCase {
        const char* name;
        std::vector<std::pair<std::uint16_t, bool>> keys;  // as the user types them: key, release
        std::wstring text;
    };
    const std::string long_trigger = "xthirtyletterslongtriggerabcde";
    std::string long_trigger_keys;
    for (char letter : long_trigger) long_trigger_keys.push_back(static_cast<char>(letter - 'a' + 'A'));
    const std::vector<TypedCase> typed_cases = {
        {"letters typed at once after the trigger come after the expansion",
         {{'X', false}, {'X', true}, {'B', false}, {'B', true}, {'Y', false}, {'Y', true}, {'E', false}, {'E', true},
          {VK_SPACE, false}, {VK_SPACE, true}, {'O', false}, {'O', true}, {'K', false}, {'K', true}},
         L"Tchau!ok"},
        {"Shift held from before the Space: the paste is a paste, the letters are capitals",
         {{'X', false}, {'X', true}, {'B', false}, {'B', true}, {'Y', false}, {'Y', true}, {'E', false}, {'E', true},
          {VK_LSHIFT, false}, {VK_SPACE, false}, {VK_SPACE, true}, {'O', false}, {'O', true}, {'K', false},
          {'K', true}, {VK_LSHIFT, true}},
         L"Tchau!OK"},
        {"a trigger typed during the run expands after it",
         {{'X', false}, {'X', true}, {'B', false}, {'B', true}, {'Y', false}, {'Y', true}, {'E', false}, {'E', true},
          {VK_SPACE, false}, {VK_SPACE, true}, {'X', false}, {'X', true}, {'B', false}, {'B', true}, {'Y', false},
          {'Y', true}, {'E', false}, {'E', true}, {VK_SPACE, false}, {VK_SPACE, true}},
         L"Tchau!Tchau!"},
        {"letters typed at once during a walk of 290 caret moves land at the caret", taps_then_ok("XWALK"),
         L"ok" + std::wstring(290, L'w')},
        {"letters typed at once after a 30-letter trigger and a walk of 250 land at the caret",
         taps_then_ok(long_trigger_keys), L"ok" + std::wstring(250, L'l')},
    };
    for (const TypedCase& c : typed_cases) {
        run_case(c.name, [&] {
            CHECK(vantrel::win32_test::can_type_as_user());
            SetWindowTextW(edit, L"");
            engine::update_snippets_state({{"xbye", "Tchau!"},
                                           {"xwalk", "{{cursor}}" + std::string(290, 'w')},
                                           {long_trigger, "{{cursor}}" + std::string(250, 'l')}});
            pump_for(std::chrono::milliseconds(50));
            for (const auto& [key, release] : c.keys) vantrel::win32_test::user_key(key, release);
            const bool typed = pump_until([&] { return text_of(edit) == c.text; }, std::chrono::seconds(15));
            CHECK(typed);
            if (!typed) std::printf("  edit holds \"%ls\"\n", text_of(edit).c_str());
            // Nothing more arrives, and nothing is left down.
            pump_for(std::chrono::milliseconds(300));
            CHECK(text_of(edit) == c.text);
            for (int key : {VK_LSHIFT, VK_LCONTROL, int{'V'}, VK_SPACE}) CHECK((GetAsyncKeyState(key) & 0x8000) == 0);
        });
    }
    return vantrel::win32_test::exit_code();
}
