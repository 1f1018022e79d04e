// How fast the X11 listener hands input to its callback, and what it costs while nothing happens.
// Prints: the latency from a synthesised key (XTEST, then a round trip like XSync) to the callback
// over 1,000 keys; the latency from a trigger's Space to the first Backspace of the engine's run;
// the process CPU time over 10 s of idle listening. Runs on a private Xvfb.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/listener.h"
#include "percentile.h"
#include "engine/state.h"
#include "platform/keyboard.h"
#include "platform/x11/detail/listen_status.h"
#include "typist.h"
#include "xvfb_server.h"

namespace {

using vantrel::bench::percentile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vantrel::platform::EventKind;
using vantrel::platform::InputEvent;

struct Watch {
    std::mutex mutex;
    std::vector<Clock::time_point> presses;
    std::vector<std::uint16_t> keys;
};

Watch watch;

// Waits until the watcher has seen `count` key presses; the time of the last one.
std::optional<Clock::time_point> press_number(std::size_t count) {
    const Clock::time_point deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(watch.mutex);
            if (watch.presses.size() >= count) {
                return watch.presses[count - 1];
            }
        }
        std::this_thread::yield();
    }
    return std::nullopt;
}

double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main() {
    std::string error;
    std::optional<vantrel::test::XvfbServer> server = vantrel::test::XvfbServer::start({}, &error);
    if (!server) {
        std::fprintf(stderr, "no X server: %s\n", error.c_str());
        return 1;
    }
    server->export_display();
    std::optional<vantrel::test::Typist> typist = vantrel::test::Typist::connect();

    std::thread([] {
        vantrel::platform::listen([](InputEvent event) {
            if (event.kind != EventKind::KeyPress) {
                return;
            }
            const Clock::time_point now = Clock::now();
            std::lock_guard lock(watch.mutex);
            watch.presses.push_back(now);
            watch.keys.push_back(event.key);
        });
    }).detach();
    if (!typist || !vantrel::platform::x11::wait_for_recording_listens(1, 10s)) {
        std::fprintf(stderr, "listen did not start\n");
        return 1;
    }

    constexpr int kKeys = 1000;
    std::vector<double> key_us;
    for (int i = 0; i < kKeys; ++i) {
        const Clock::time_point sent = Clock::now();
        typist->press(XKB_KEY_a);
        const std::optional<Clock::time_point> seen = press_number(static_cast<std::size_t>(i) + 1);
        typist->release(XKB_KEY_a);
        if (!seen) {
            std::fprintf(stderr, "key %d never arrived\n", i);
            return 1;
        }
        key_us.push_back(std::chrono::duration<double, std::micro>(*seen - sent).count());
    }
    std::printf("key to callback: median %.0f us, p99 %.0f us (%d keys)\n", percentile(key_us, 0.5),
                percentile(key_us, 0.99), kKeys);

    // The engine's listener beside ours; ours sees the run's Backspaces.
    vantrel::engine::update_snippets_state({{"/b", "x"}});
    vantrel::engine::start_listener();
    if (!vantrel::platform::x11::wait_for_recording_listens(2, 10s)) {
        std::fprintf(stderr, "the engine's listener did not start\n");
        return 1;
    }
    constexpr int kRuns = 10;
    std::vector<double> run_ms;
    for (int run = 0; run < kRuns; ++run) {
        typist->type("/b");
        std::size_t before = 0;
        {
            std::lock_guard lock(watch.mutex);
            before = watch.presses.size();
        }
        const Clock::time_point space = Clock::now();
        typist->tap(XKB_KEY_space);
        // The first Backspace press after the Space.
        std::optional<Clock::time_point> backspace;
        for (std::size_t n = before + 1; !backspace; ++n) {
            const std::optional<Clock::time_point> seen = press_number(n);
            if (!seen) {
                std::fprintf(stderr, "run %d sent no Backspace\n", run);
                return 1;
            }
            std::lock_guard lock(watch.mutex);
            if (watch.keys[n - 1] == vantrel::platform::vk::Back) {
                backspace = seen;
            }
        }
        run_ms.push_back(std::chrono::duration<double, std::milli>(*backspace - space).count());
        // The rest of the run and its clipboard restore, which the next run waits for.
        std::this_thread::sleep_for(1800ms);
    }
    std::printf("space to first backspace: median %.2f ms, p99 %.2f ms (%d runs)\n", percentile(run_ms, 0.5),
                percentile(run_ms, 0.99), kRuns);

    std::this_thread::sleep_for(1500ms);  // the last clipboard restore
    const double cpu_before = process_cpu_ms();
    const Clock::time_point idle_start = Clock::now();
    std::this_thread::sleep_for(10s);
    const double idle_cpu = process_cpu_ms() - cpu_before;
    const double idle_ms = std::chrono::duration<double, std::milli>(Clock::now() - idle_start).count();
    std::printf("idle listeners (2): %.2f ms CPU in %.1f s (%.4f %%)\n", idle_cpu, idle_ms / 1e3,
                100.0 * idle_cpu / idle_ms);
    std::fflush(stdout);
    std::_Exit(0);  // the listener threads wait for the life of the process
}
