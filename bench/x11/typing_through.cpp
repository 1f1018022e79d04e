// Typing on through expansions as the user's keyboard, into a GTK text view and a Tk text widget
// on a private Xvfb. Prints, per case and toolkit, "N of M exact" (the view ends exactly as typed
// and expanded), and over all runs the delay from a run's last key (the paste chord, or its last
// caret move) to the first of the user's held keys reaching the applications.
// Usage: vantrel_bench_x11_typing [rounds]   (20 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/listener.h"
#include "percentile.h"
#include "engine/state.h"
#include "platform/keyboard.h"
#include "platform/x11/detail/listen_status.h"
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

// From the recorded stream: after each run's last key (the Ctrl release of its chord, then any
// caret moves) the first other key press is the first held key typed again.
std::vector<double> delivery_delays_ms(const std::vector<Seen>& events) {
    std::vector<double> delays;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i].event;
        if (e.kind != EventKind::KeyRelease || e.key != vk::LControl) continue;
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
        if (j < events.size()) delays.push_back(std::chrono::duration<double, std::milli>(events[j].at - last).count());
    }
    return delays;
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

    bool all_exact = true;
    std::vector<double> delays;
    for (vantrel::test::Toolkit toolkit : {vantrel::test::Toolkit::Gtk, vantrel::test::Toolkit::Tk}) {
        std::optional<vantrel::test::TextViewApp> app = vantrel::test::TextViewApp::start(&error, toolkit);
        if (!app) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const char* name = toolkit == vantrel::test::Toolkit::Gtk ? "GTK" : "Tk";
        for (const vantrel::test::TypingCase& typing_case : vantrel::test::typing_cases()) {
            int exact = 0;
            for (int round = 0; round < rounds; ++round) {
                app->clear();
                {
                    std::lock_guard lock(seen_mutex);
                    seen.clear();
                }
                vantrel::test::type_script(*typist, typing_case);
                exact += app->wait_for_text(typing_case.expected, 10s) == typing_case.expected ? 1 : 0;
                std::this_thread::sleep_for(300ms);
                if (typing_case.gap.count() == 0) {
                    std::lock_guard lock(seen_mutex);
                    const std::vector<double> these = delivery_delays_ms(seen);
                    delays.insert(delays.end(), these.begin(), these.end());
                }
            }
            all_exact = all_exact && exact == rounds;
            std::printf("%-4s %-45s %d of %d exact\n", name, typing_case.name.c_str(), exact, rounds);
            std::fflush(stdout);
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
