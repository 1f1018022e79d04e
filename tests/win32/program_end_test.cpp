// The end of the program: keys it holds down are released, nothing is sent after that, and keys
// it holds back from the user reach the application after that release. The program under test
// is this one, started again as a child with a mode; the parent watches through a keyboard hook
// of its own, installed before the child's.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "engine/program_end.h"
#include "key_observer.h"
#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "user_input.h"

using namespace vantrel::platform;
using vantrel::win32_test::KeyObserver;
using vantrel::win32_test::ObservedKey;
using vantrel::win32_test::run_case;

namespace {

// Named events shared by parent and child, unique to the parent.
HANDLE shared_event(const char* what, DWORD parent) {
    const std::string name = "vantrel-test-" + std::to_string(parent) + "-" + what;
    return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
}

constexpr std::uint16_t repeated_key = VK_F13;

// Child: in the middle of a paste (Ctrl and V down) while another thread keeps tapping a key,
// then ends the way `how` says.
int child_mid_paste(const char* how) {
    const KeyStroke chord[] = {{vk::LControl, KeyDirection::Press}, {vk::V, KeyDirection::Press}};
    synthesize_keys(chord);
    std::thread([] {
        const KeyStroke tap[] = {{repeated_key, KeyDirection::Press}, {repeated_key, KeyDirection::Release}};
        for (;;) synthesize_keys(tap);
    }).detach();
    Sleep(50);
    if (std::strcmp(how, "exit") == 0) std::exit(0);
    return 0;
}

// Child: a hold begun by a Space the parent types as the user, Ctrl down as in a paste, then the
// end of the program once the parent has typed a key into the hold.
int child_holding(DWORD parent) {
    const HANDLE listening = shared_event("listening", parent);
    const HANDLE holding = shared_event("holding", parent);
    const HANDLE go = shared_event("go", parent);
    // A key sent before the first hold, as a run before it would: the key sender then exists
    // before the hold, and the end of the program must still release the sender's keys first,
    // whichever was made first.
    synthesize_key(repeated_key, KeyDirection::Press);
    synthesize_key(repeated_key, KeyDirection::Release);
    std::atomic<bool> begun = false;
    std::thread([&] {
        listen([&](InputEvent event) {
            SetEvent(listening);
            if (event.kind == EventKind::KeyPress && event.key == vk::Space && !begun) {
                begin_key_hold();
                begun = true;
            }
        });
    }).detach();
    while (!begun) Sleep(5);
    await_key_hold(true);
    synthesize_key(vk::LControl, KeyDirection::Press);
    SetEvent(holding);
    WaitForSingleObject(go, 10000);
    return 0;
}

bool run_child(const std::string& mode, DWORD timeout_ms, HANDLE* started = nullptr) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string command = "\"" + std::string(path) + "\" " + mode + " " + std::to_string(GetCurrentProcessId());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    if (started != nullptr) {
        *started = process.hProcess;
        return true;
    }
    const bool ended = WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0;
    CloseHandle(process.hProcess);
    return ended;
}

bool is_down(std::uint16_t key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

std::ptrdiff_t first_index(const std::vector<ObservedKey>& keys, std::uint16_t key, bool release) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].key == key && keys[i].release == release) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

struct EndCase {
    const char* name;
    const char* how;
};

const EndCase end_cases[] = {
    {"keys held down in the middle of a paste are released when main returns", "return"},
    {"keys held down in the middle of a paste are released on exit()", "exit"},
};

}  // namespace

int main(int argc, char** argv) {
    // The children end as the program does.
    vantrel::engine::run_at_program_end();
    if (argc == 4 && std::strcmp(argv[1], "mid-paste") == 0) return child_mid_paste(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "holding") == 0) return child_holding(std::strtoul(argv[2], nullptr, 10));

    KeyObserver::start();
    for (const EndCase& c : end_cases) {
        run_case(c.name, [&] {
            KeyObserver::take();
            CHECK(run_child(std::string("mid-paste ") + c.how, 10000));
            const std::vector<ObservedKey> seen = KeyObserver::take();
            CHECK(!is_down(vk::LControl));
            CHECK(!is_down(vk::V));
            CHECK(!is_down(repeated_key));
            // Nothing pressed after the release at the end.
            const std::ptrdiff_t released = first_index(seen, vk::LControl, true);
            CHECK(released >= 0);
            bool pressed_after = false;
            for (std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(released, 0)); i < seen.size(); ++i) {
                pressed_after = pressed_after || !seen[i].release;
            }
            CHECK(!pressed_after);
        });
    }

    run_case("keys held back from the user reach the application after the program's own are released", [] {
        if (!vantrel::win32_test::can_type_as_user()) {
            CHECK(!"no way to type as the user on this system");
            return;
        }
        const DWORD self = GetCurrentProcessId();
        const HANDLE listening = shared_event("listening", self);
        const HANDLE holding = shared_event("holding", self);
        const HANDLE go = shared_event("go", self);
        HANDLE child = nullptr;
        CHECK(run_child("holding", 0, &child));
        if (child == nullptr) return;
        for (int attempt = 0; attempt < 200 && WaitForSingleObject(listening, 50) != WAIT_OBJECT_0; ++attempt) {
            vantrel::win32_test::user_mouse_move(attempt % 2 == 0 ? 1 : -1);
        }
        KeyObserver::take();
        vantrel::win32_test::user_tap(vk::Space);
        CHECK(WaitForSingleObject(holding, 10000) == WAIT_OBJECT_0);
        vantrel::win32_test::user_tap('A');
        CHECK(first_index(KeyObserver::take(), 'A', false) < 0);  // held by the child

        SetEvent(go);
        CHECK(WaitForSingleObject(child, 10000) == WAIT_OBJECT_0);
        CloseHandle(child);
        CHECK(KeyObserver::wait_for([](const std::vector<ObservedKey>& keys) { return first_index(keys, 'A', true) >= 0; }));
        const std::vector<ObservedKey> seen = KeyObserver::take();
        const std::ptrdiff_t ctrl_released = first_index(seen, vk::LControl, true);
        const std::ptrdiff_t a_pressed = first_index(seen, 'A', false);
        CHECK(ctrl_released >= 0);
        CHECK(ctrl_released < a_pressed);
        CHECK(first_index(seen, vk::Space, true) < a_pressed);
        CHECK(!is_down(vk::LControl));
        CHECK(!is_down('A'));
        CHECK(!is_down(vk::Space));
    });
    return vantrel::win32_test::exit_code();
}
