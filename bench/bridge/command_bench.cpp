// What a trigger-table push costs: decoding the argument and applying it to the engine, and how
// long a reader waits for the table's write lock meanwhile (the key callback takes the read lock
// on every Space). Goals at 10,000 snippets of 200-byte contents: decoded and applied in
// under 10 ms; the write lock held for under 50 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/decode_args.h"
#include "app/dispatch_command.h"
#include "engine/shared_state.h"
#include "engine/state.h"
#include "platform/fake/fake_platform.h"
#include "shell/access_authority.h"
#include "shell/command_router.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

shell::Json snippets_arguments(int count) {
    shell::Json snippets = shell::Json::object();
    for (int i = 0; i < count; ++i) {
        std::string content(200, 'a' + i % 26);
        snippets["/trigger" + std::to_string(i)] = std::move(content);
    }
    return shell::Json{{"snippets", std::move(snippets)}};
}

void decode_and_apply(const shell::CommandArguments& arguments) {
    auto table = app::decode_snippets_arg({"update_snippets_state", "snippets", arguments});
    engine::update_snippets_state(std::move(table).value());
}

void BM_DecodeAndApplySnippets(benchmark::State& state) {
    const shell::CommandArguments arguments = snippets_arguments(static_cast<int>(state.range(0)));
    for (auto _ : state) decode_and_apply(arguments);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    platform::fake::reset();  // the captured console lines
}
BENCHMARK(BM_DecodeAndApplySnippets)->Arg(10)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The whole call as the page makes it: JSON text parsed by the shell, routed, decoded, applied.
void BM_RouteSnippetsCall(benchmark::State& state) {
    static const shell::AccessAuthority authority = shell::build_access_authority();
    const std::string text = snippets_arguments(static_cast<int>(state.range(0))).dump();
    for (auto _ : state) {
        shell::route_command(authority.table, {app::dispatch_command, nullptr},
                             {"main", shell::CallOrigin::LocalPage, "update_snippets_state", text},
                             [](shell::CommandAnswer answer) { benchmark::DoNotOptimize(answer); });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    platform::fake::reset();
}
BENCHMARK(BM_RouteSnippetsCall)->Arg(10)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

// Waits of a reader that found the trigger table's write lock taken: each lasts at most as
// long as an update holds the lock (plus whatever the machine adds by descheduling a thread).
std::vector<double> contended_read_waits_us(const std::function<void()>& work) {
    std::atomic<bool> stop = false;
    std::vector<double> waits;
    std::thread reader([&] {
        std::shared_mutex& lock = engine::shared_snippets().lock;
        while (!stop.load(std::memory_order_relaxed)) {
            if (lock.try_lock_shared()) {
                lock.unlock_shared();
                continue;
            }
            const auto start = Clock::now();
            lock.lock_shared();
            waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            lock.unlock_shared();
        }
    });
    work();
    stop = true;
    reader.join();
    return waits;
}

void report_goals() {
    constexpr int kSnippets = 10'000, kUpdates = 200;
    const shell::CommandArguments arguments = snippets_arguments(kSnippets);
    decode_and_apply(arguments);  // warm up

    std::vector<double> update_ms;
    const std::vector<double> waits = contended_read_waits_us([&] {
        for (int i = 0; i < kUpdates; ++i) {
            const auto start = Clock::now();
            decode_and_apply(arguments);
            update_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    });
    platform::fake::reset();

    std::printf("\n%d snippets of 200 bytes, %d updates\n", kSnippets, kUpdates);
    std::printf("  decode + apply: median %.2f ms, max %.2f ms; goal < 10 ms: median at %.2fx the goal\n",
                percentile(update_ms, 0.5), percentile(update_ms, 1.0), percentile(update_ms, 0.5) / 10.0);
    std::printf(
        "  a reader (the key callback on Space) waiting for the write lock: %zu waits, median %.2f us, "
        "max %.2f us; goal < 50 us: median at %.3fx the goal\n",
        waits.size(), percentile(waits, 0.5), percentile(waits, 1.0), percentile(waits, 0.5) / 50.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report_goals();
    return 0;
}
