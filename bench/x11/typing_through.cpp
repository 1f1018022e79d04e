// Typing on through expansions as the user's keyboard, into a GTK text view and a Tk text widget
// on a private Xvfb. Prints, per case and toolkit, "N of M exact" (the view ends exactly as typed
// and expanded) and the longest the keyboard was held (from the trigger's Space to the first held
// key typed again) against that run's own length (first Backspace to its last key); and over all
// runs the delay from a run's last key (the paste chord, or its last caret move) to the first of
// the user's held keys reaching the applications. One case has a clipboard owner that takes 3 s.
// Usage: vantrel_bench_x11_typing [rounds]   (20 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "engine/listener.h"
#include "engine/state.h"
#include "percentile.h"
#include "platform/keyboard.h"
#include "platform/x11/detail/listen_status.h"
#include "scripted_owner.h"
#include "text_view_client.h"
#include "typing_cases.h"
#include "xvfb_server.h"

namespace {

using vantrel::bench::percentile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vantrel::platform::EventKind;
using vantrel::platform::InputEvent;
namespace vk = vantrel::platform::vk;

// Every key event that reaches the applications, with when it was seen.
struct Seen {
    Clock::time_point at;
    InputEvent event;
};

std::mutex seen_mutex;
std::vector<Seen> seen;

// One run as the recorded stream shows it.
struct RunSeen {
    double hold_ms = 0;           // the trigger's Space to the first held key typed again
    double run_ms = 0;            // the first Backspace to the run's last key
    double delivery_delay_ms = 0;  // the run's last key to the first held key
};

// After each run's last key (the Ctrl release of its chord, then any caret moves) the first other
// key press is the first held key typed again; before the chord come the run's Backspaces, and
// before them the Space that completed the trigger.
std::vector<RunSeen> runs_seen(const std::vector<Seen>& events) {
    std::vector<RunSeen> runs;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i].event;
        if (e.kind != EventKind::KeyRelease || e.key != vk::LControl) continue;
        std::size_t first_back = i;
        for (std::size_t k = i; k-- > 0;) {
            const InputEvent& before = events[k].event;
            if (before.key == vk::Back) first_back = k;
            if (before.kind == EventKind::KeyPress && before.key == vk::Space && first_back < i) break;
        }
        std::size_t space = first_back;
        while (space > 0 && !(events[space].event.kind == EventKind::KeyPress && events[space].event.key == vk::Space)) {
            --space;
        }
        Clock::time_point last = events[i].at;
        std::size_t j = i + 1;
        for (; j < events.size(); ++j) {
            const InputEvent& next = events[j].event;
            const bool caret = next.key == vk::Left || next.key == vk::Right;
            if (caret) {
                if (next.kind == EventKind::KeyRelease) last = events[j].at;
                continue;
            }
            if (next.kind == EventKind::KeyPress) break;
        }
        if (j >= events.size()) continue;
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        runs.push_back({ms(events[j].at - events[space].at), ms(last - events[first_back].at), ms(events[j].at - last)});
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::string error;
    std::optional<vantrel::test::XvfbServer> server = vantrel::test::XvfbServer::start({}, &error);
    if (!server) {
        std::fprintf(stderr, "no X server: %s\n", error.c_str());
        return 1;
    }
    server->export_display();
    std::thread([] {
        vantrel::platform::listen([](InputEvent event) {
            std::lock_guard lock(seen_mutex);
            seen.push_back({Clock::now(), std::move(event)});
        });
    }).detach();
    vantrel::engine::update_snippets_state(vantrel::test::typing_triggers());
    vantrel::engine::start_listener();
    if (!vantrel::platform::x11::wait_for_recording_listens(2, 10s)) {
        std::fprintf(stderr, "the listeners did not start\n");
        return 1;
    }
    std::optional<vantrel::test::Typist> typist = vantrel::test::Typist::connect();
    if (!typist) return 1;

    // 120 KiB handed over 4 KiB every 100 ms: about 3 s between the erase and the paste.
    const auto slow_text = std::make_shared<const std::string>(std::string(120 << 10, 's'));
    vantrel::test::TypingCase slow_owner_case{"a clipboard owner that takes 3 s, letters at once", {}, 0ms,
                                              "ana@example.com" "abc"};
    for (char c : std::string("/email abc")) {
        slow_owner_case.keys.push_back(
            {vantrel::test::ScriptKey::Tap, c == ' ' ? XKB_KEY_space : static_cast<xkb_keysym_t>(c)});
    }

    bool all_exact = true;
    std::vector<double> delays;
    for (vantrel::test::Toolkit toolkit : {vantrel::test::Toolkit::Gtk, vantrel::test::Toolkit::Tk}) {
        std::optional<vantrel::test::TextViewApp> app = vantrel::test::TextViewApp::start(&error, toolkit);
        if (!app) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const char* name = toolkit == vantrel::test::Toolkit::Gtk ? "GTK" : "Tk";
        std::vector<vantrel::test::TypingCase> cases = vantrel::test::typing_cases();
        cases.push_back(slow_owner_case);
        for (const vantrel::test::TypingCase& typing_case : cases) {
            int exact = 0;
            RunSeen longest;
            for (int round = 0; round < rounds; ++round) {
                app->clear();
                {
                    std::lock_guard lock(seen_mutex);
                    seen.clear();
                }
                std::unique_ptr<vantrel::test::ScriptedOwner> owner;
                if (&typing_case == &cases.back()) {
                    owner = vantrel::test::ScriptedOwner::take(
                        {{"UTF8_STRING", slow_text, vantrel::test::Delivery::Trickle}});
                }
                vantrel::test::type_script(*typist, typing_case);
                exact += app->wait_for_text(typing_case.expected, 20s) == typing_case.expected ? 1 : 0;
                std::this_thread::sleep_for(300ms);
                std::lock_guard lock(seen_mutex);
                for (const RunSeen& run : runs_seen(seen)) {
                    if (run.hold_ms > longest.hold_ms) longest = run;
                    if (typing_case.gap.count() == 0) delays.push_back(run.delivery_delay_ms);
                }
            }
            all_exact = all_exact && exact == rounds;
            std::printf("%-4s %-55s %d of %d exact; longest hold %.0f ms, its run %.0f ms\n", name,
                        typing_case.name.c_str(), exact, rounds, longest.hold_ms, longest.run_ms);
            std::fflush(stdout);
            // The last restore is due before the next case.
            std::this_thread::sleep_for(1200ms);
        }
    }
    if (!delays.empty()) {
        std::printf("run's last key to the first held key: median %.1f ms, p90 %.1f ms, worst %.1f ms (%zu runs)\n",
                    percentile(delays, 0.5), percentile(delays, 0.9), percentile(delays, 1.0), delays.size());
    }
    std::printf("%s\n", all_exact ? "every case exact" : "NOT every case exact");
    std::fflush(stdout);
    std::quick_exit(all_exact ? 0 : 1);
}
