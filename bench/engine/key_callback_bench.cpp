// handle_key_event for a letter and for a Space that matches nothing, with 10, 1,000 and 100,000
// triggers, beside a plain walk of the same tables (one suffix test per entry). Prints the ratios
// that the goals are about: Space at 100,000 triggers within 2x of Space at 10, a letter under 1 µs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/key_callback.h"
#include "engine/state.h"
#include "platform/keyboard.h"

namespace {

using vantrel::engine::TriggerTable;
using vantrel::platform::EventKind;
using vantrel::platform::InputEvent;

// Both length bounds are inclusive. The length is drawn before the letters, so a generator in the
// same state yields the same word.
std::string random_word(std::mt19937& random, std::size_t min_length, std::size_t max_length) {
    std::uniform_int_distribution<std::size_t> length(min_length, max_length);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string word(length(random), ' ');
    for (char& c : word) c = static_cast<char>(letter(random));
    return word;
}

// Triggers of 3 to 10 letters, the same spread of lengths at every size.
TriggerTable make_table(std::size_t size) {
    // The seed is the size itself, so two calls with the same size build the same table. BM_Space
    // and BM_TableWalk therefore search identical triggers, which the ratio printed at the end
    // relies on.
    std::mt19937 random(static_cast<unsigned>(size));
    // The loop below runs on the table's size and not on the number of draws, so a short word
    // drawn twice does not leave the table one entry short.
    TriggerTable table;
    while (table.size() < size) table.emplace(random_word(random, 3, 10), "expansion text");
    return table;
}

// Typed words that no trigger ends with, so that a Space searches and starts nothing.
std::vector<std::string> make_words(const TriggerTable& table) {
    // A fixed seed gives the same words for the same table in each run.
    std::mt19937 random(7);
    std::vector<std::string> words;
    while (words.size() < 64) {
        // Triggers hold only the letters a to z, so the closing digit keeps them from being a
        // suffix: "qwertyui0" ends in "ui0", which no three-letter trigger can equal. The loop
        // below confirms this against the table at hand.
        std::string word = random_word(random, 8, 8) + "0";
        bool matches = false;
        for (const auto& entry : table) {
            // The size test must come first: for a trigger longer than the word, the unsigned
            // subtraction would wrap to a huge position.
            matches = matches || (word.size() >= entry.first.size() &&
                                  word.compare(word.size() - entry.first.size(), entry.first.size(), entry.first) == 0);
        }
        if (!matches) words.push_back(word);
    }
    return words;
}

const InputEvent space{EventKind::KeyPress, vantrel::platform::vk::Space, " "};

// Sends one key press per character. The key code stays the same throughout and only the text
// differs, so the text is what spells the word.
void type_word(const std::string& word) {
    for (char c : word) vantrel::engine::handle_key_event(InputEvent{EventKind::KeyPress, 0x41, std::string(1, c)});
}

void BM_Letter(benchmark::State& state) {
    // The table is built and installed before the loop, which keeps that cost out of the measured
    // time.
    vantrel::engine::update_snippets_state(make_table(static_cast<std::size_t>(state.range(0))));
    const InputEvent letter{EventKind::KeyPress, 0x41, "a"};
    for (auto _ : state) vantrel::engine::handle_key_event(letter);
}

void BM_Space(benchmark::State& state) {
    const TriggerTable table = make_table(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::string> words = make_words(table);
    vantrel::engine::update_snippets_state(table);
    std::size_t next = 0;
    for (auto _ : state) {
        // Typing happens outside the clock readings below, so its cost is not charged to the
        // Space. The 64 words are used in turn, starting over after the last.
        type_word(words[next++ % words.size()]);
        const auto start = std::chrono::steady_clock::now();
        vantrel::engine::handle_key_event(space);
        const auto end = std::chrono::steady_clock::now();
        // The library expects seconds here. The value counts because the benchmark is registered
        // with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The search as a walk of every entry, for comparison.
void BM_TableWalk(benchmark::State& state) {
    const TriggerTable table = make_table(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::string> words = make_words(table);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& typed = words[next++ % words.size()];
        // Stays null for these words, since make_words keeps only those without a match. Each
        // iteration thus visits the whole table, the longest walk possible.
        const std::string* found = nullptr;
        for (const auto& entry : table) {
            if (entry.first.size() <= typed.size() &&
                typed.compare(typed.size() - entry.first.size(), entry.first.size(), entry.first) == 0) {
                found = &entry.second;
                break;
            }
        }
        // Without this use of the result the optimiser could drop the whole walk.
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_Letter)->Arg(10)->Arg(1000)->Arg(100000);
// UseManualTime also adds "/manual_time" to the benchmark's name; main looks the results up under
// that full name, so the two must change together.
BENCHMARK(BM_Space)->Arg(10)->Arg(1000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_TableWalk)->Arg(10)->Arg(1000)->Arg(100000);

// Keeps the console output and remembers each run's time per iteration, in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as a mean over repetitions are skipped, as are runs that reported an
            // error; neither is a time of a single run.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The multiplier is the number of units in a second, so a run in microseconds gives
            // 1e9 / 1e6 = 1000 and a run in nanoseconds gives 1.
            const double to_ns = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * to_ns;
        }
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ns = reporter.nanoseconds;
    // A benchmark filter on the command line can leave some results out. Checking first matters
    // because operator[] would insert a zero for a missing name and the ratio would be
    // meaningless.
    const auto have = [&](const char* name) { return ns.count(name) != 0; };
    if (have("BM_Space/10/manual_time") && have("BM_Space/100000/manual_time")) {
        std::printf("Space, 100000 triggers / 10 triggers: %.2f (goal: at most 2)\n",
                    ns["BM_Space/100000/manual_time"] / ns["BM_Space/10/manual_time"]);
    }
    if (have("BM_TableWalk/100000") && have("BM_Space/100000/manual_time")) {
        std::printf("table walk / Space, 100000 triggers: %.0f\n",
                    ns["BM_TableWalk/100000"] / ns["BM_Space/100000/manual_time"]);
    }
    for (const char* name : {"BM_Letter/10", "BM_Letter/100000"}) {
        if (have(name)) std::printf("%s: %.0f ns per key (goal: under 1000 ns)\n", name, ns[name]);
    }
    benchmark::Shutdown();
    return 0;
}
