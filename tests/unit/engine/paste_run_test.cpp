#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/key_callback.h"
#include "engine/paste_run.h"
#include "engine/program_end.h"
#include "engine/restore_registry.h"
#include "engine/run_timing.h"
#include "engine/state.h"
#include "platform/key_hold.h"
#include "engine_test_support.h"

namespace vantrel::engine {
namespace {

class PasteRunTest : public test::EngineTest {};

using namespace test;
using platform::ClipboardItem;
using platform::ClipboardSnapshot;
using platform::KeyDirection;
using fake::SentKey;

// The keys a run is expected to send, with the virtual time of each.
struct ExpectedRun {
    std::vector<SentKey> keys;
    std::uint64_t erase_end_ms = 0;
    std::uint64_t restore_start_ms = 0;
    std::uint64_t end_ms = 0;
};

ExpectedRun expected_run(std::uint64_t start_ms, std::size_t erase_pairs, std::size_t caret_moves,
                         std::uint64_t clipboard_ms = 0) {
    ExpectedRun run;
    std::uint64_t now = start_ms;
    // Each press goes out together with its release, the paste chord as one batch.
    auto batch = [&](std::initializer_list<std::pair<std::uint16_t, KeyDirection>> strokes, std::uint64_t pause_after) {
        for (const auto& [key, direction] : strokes) run.keys.push_back({now, key, direction});
        now += pause_after;
    };
    for (std::size_t i = 0; i < erase_pairs; ++i) batch({{vk::Back, KeyDirection::Press}, {vk::Back, KeyDirection::Release}}, 20);
    run.erase_end_ms = now;
    now += clipboard_ms + 100;
    batch({{vk::LControl, KeyDirection::Press},
           {vk::V, KeyDirection::Press},
           {vk::V, KeyDirection::Release},
           {vk::LControl, KeyDirection::Release}},
          210);
    run.restore_start_ms = now;
    if (caret_moves > 0) {
        now += 200;
        for (std::size_t i = 0; i < caret_moves; ++i) batch({{vk::Left, KeyDirection::Press}, {vk::Left, KeyDirection::Release}}, 5);
    }
    run.end_ms = now;
    return run;
}

const InputEvent space = press(vk::Space, " ");

// Types `trigger` and Space at virtual time `at_ms` on this thread and waits for the run and its
// restore to end.
void run_trigger(const std::string& trigger, std::uint64_t at_ms = 1000) {
    fake::set_now_ms(at_ms);
    type(trigger);
    handle_key_event(space);
    ASSERT_TRUE(fake::wait_idle());
}

std::vector<ClipboardSnapshot> written_contents() {
    std::vector<ClipboardSnapshot> contents;
    for (const auto& write : fake::clipboard_writes()) contents.push_back(write.content);
    return contents;
}

struct RunCase {
    const char* trigger;
    const char* expansion;
    std::size_t erase_pairs;
    std::size_t caret_moves;
};

TEST_F(PasteRunTest, EventSequenceWithVirtualTimes) {
    const RunCase cases[] = {
        {"/email", "me@example.com", 7, 0},
        {"caça", "Dear {{cursor}}abc", 5, 3},  // ç is two bytes but one character
        {"", "x", 1, 0},
        {"/crlf", "{{cursor}}a\r\nb", 6, 3},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.trigger);
        update_snippets_state({{c.trigger, c.expansion}});
        fake::reset();
        fake::set_clipboard(fake::text_content("before"));

        run_trigger(c.trigger, 1000);

        const ExpectedRun expected = expected_run(1000, c.erase_pairs, c.caret_moves);
        EXPECT_EQ(fake::sent_keys(), expected.keys);
        const auto writes = fake::clipboard_writes();
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].at_ms, expected.erase_end_ms);
        EXPECT_EQ(writes[1].at_ms, expected.restore_start_ms + 1000);
        EXPECT_EQ(writes[1].content, fake::text_content("before"));
        EXPECT_FALSE(fake::clipboard_is_open());
        // The user's keys wait from the match until 40 ms after the paste chord, or until the
        // last caret move.
        const auto holds = fake::key_holds();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].begun_at_ms, 1000u);
        EXPECT_EQ(holds[0].ended_at_ms, c.caret_moves > 0 ? expected.end_ms : expected.restore_start_ms - 210 + 40);
    }
}

TEST_F(PasteRunTest, RunUsesTheSettingsInEffectWhenItStarts) {
    fake::set_local_time(platform::LocalTime{2026, 9, 2, 21, 39, 0, 0});
    update_snippets_state({{"/d", "{{date}}"}});
    run_trigger("/d");
    update_settings(Settings{"nominal", "12h"});
    run_trigger("/d");
    const auto contents = written_contents();
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents[0], fake::text_content("02/09/2026 21:39"));
    EXPECT_EQ(contents[2], fake::text_content("02 de Setembro de 2026, às 09:39 P.M."));
}

const ClipboardItem png{"image/png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10)};
const ClipboardItem html{"text/html", "<b>bold</b>"};
const ClipboardItem plain{std::string(fake::text_format), "bold"};

struct ClipboardCase {
    const char* name;
    ClipboardSnapshot before;
    std::size_t occupied_openings;  // made to fail at the start of the run
    const char* expansion;
    ClipboardSnapshot after;
};

TEST_F(PasteRunTest, ClipboardComesBackWhole) {
    const ClipboardCase cases[] = {
        {"text", fake::text_content("user text"), 0, "pasted", fake::text_content("user text")},
        {"an image only", ClipboardSnapshot{{png}}, 0, "pasted", ClipboardSnapshot{{png}}},
        {"rich text in several formats", ClipboardSnapshot{{html, plain}}, 0, "pasted", ClipboardSnapshot{{html, plain}}},
        {"empty clipboard: empty text", ClipboardSnapshot{}, 0, "pasted", fake::text_content("")},
        {"unreadable (occupied) before the run: empty text", fake::text_content("user text"), 6, "pasted",
         fake::text_content("")},
        {"empty text to paste", fake::text_content("user text"), 0, "", fake::text_content("user text")},
    };
    for (const ClipboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        update_snippets_state({{"/t", c.expansion}});
        fake::reset();
        fake::set_clipboard(c.before);
        fake::occupy_clipboard(c.occupied_openings);

        run_trigger("/t");

        const auto contents = written_contents();
        ASSERT_EQ(contents.size(), 2u);
        EXPECT_EQ(contents[0], fake::text_content(c.expansion));
        EXPECT_EQ(fake::clipboard_content(), c.after);
        EXPECT_FALSE(fake::clipboard_is_open());
    }
}

TEST_F(PasteRunTest, NewerCopyOfTheUserIsKept) {
    update_snippets_state({{"/t", "pasted"}});
    fake::set_clipboard(fake::text_content("old"));
    // Another program copies half a second after the run's set, before the restore is due.
    fake::set_clipboard_at(1000 + 3 * 20 + 500, ClipboardSnapshot{{png}});

    run_trigger("/t", 1000);

    EXPECT_EQ(written_contents(), std::vector<ClipboardSnapshot>{fake::text_content("pasted")});
    EXPECT_EQ(fake::clipboard_content(), ClipboardSnapshot{{png}});
    EXPECT_FALSE(fake::clipboard_is_open());
}

TEST_F(PasteRunTest, ClipboardHeldByAnotherProgramThroughoutTheRun) {
    update_snippets_state({{"/t", "pasted"}});
    fake::set_clipboard(fake::text_content("theirs"));
    fake::occupy_clipboard(6 + 5 * 6);  // the save and all five set attempts

    run_trigger("/t", 1000);

    // Six openings 5 ms apart for the save, then five set attempts of six openings each,
    // 20 ms apart.
    const std::uint64_t erase_end = 1000 + 3 * 20;
    std::vector<std::uint64_t> expected_times;
    for (int i = 0; i < 6; ++i) expected_times.push_back(erase_end + 5 * i);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint64_t attempt_start = erase_end + 25 + attempt * 45;
        for (int i = 0; i < 6; ++i) expected_times.push_back(attempt_start + 5 * i);
    }
    std::vector<std::uint64_t> times;
    for (const auto& opening : fake::clipboard_openings()) {
        EXPECT_FALSE(opening.succeeded);
        times.push_back(opening.at_ms);
    }
    EXPECT_EQ(times, expected_times);

    // The paste is sent all the same; nothing of the run's reached the clipboard, so nothing
    // is written back over what the other program holds.
    EXPECT_EQ(fake::sent_keys(), expected_run(1000, 3, 0, 25 + 5 * 45).keys);
    EXPECT_TRUE(fake::clipboard_writes().empty());
    EXPECT_EQ(fake::clipboard_content(), fake::text_content("theirs"));
}

TEST_F(PasteRunTest, BackToBackRunsTakeTurnsAndPutTheUsersClipboardBackOnce) {
    update_snippets_state({{"/a", "first{{cursor}}xy"}, {"/bb", "second"}});
    fake::set_clipboard(fake::text_content("user"));
    fake::set_now_ms(1000);
    type("/a");
    handle_key_event(space);
    type("/bb");
    handle_key_event(space);
    ASSERT_TRUE(fake::wait_idle());

    // (Whether the second run takes over a restore still waiting depends on real time here; the
    // X11 tests show it.) What is left after the last run is the user's own clipboard.
    const auto contents = written_contents();
    ASSERT_GE(contents.size(), 3u);
    EXPECT_EQ(contents.front(), fake::text_content("firstxy"));
    EXPECT_EQ(fake::clipboard_content(), fake::text_content("user"));

    // All of the first run's keys come before any of the second's. (A run that waited for its turn
    // carries the virtual time of its own thread, which does not pass while it waits.)
    const auto keys = fake::sent_keys();
    const auto first = expected_run(1000, 3, 2).keys;
    const auto second = expected_run(1000, 4, 0).keys;
    ASSERT_EQ(keys.size(), first.size() + second.size());
    EXPECT_EQ(std::vector<SentKey>(keys.begin(), keys.begin() + first.size()), first);
    EXPECT_EQ(std::vector<SentKey>(keys.begin() + first.size(), keys.end()), second);
}

TEST_F(PasteRunTest, KeysTypedDuringTheRunArriveAfterItAndCountThen) {
    update_snippets_state({{"/a", "A{{cursor}}b"}, {"/c", "C"}});
    fake::reset();
    fake::set_key_delivery(handle_key_event);
    fake::set_now_ms(1000);
    type("/a");
    handle_key_event(space);
    // The user goes on typing at once: another trigger and a word.
    for (const InputEvent& event : typing("/c")) fake::user_types(event);
    fake::user_types(space);
    for (const InputEvent& event : typing("xy")) fake::user_types(event);
    ASSERT_TRUE(fake::wait_idle());

    // Held for the whole of each run: from the match to the end of its caret moves.
    const auto holds = fake::key_holds();
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0].begun_at_ms, 1000u);
    EXPECT_EQ(holds[0].awaited_at_ms, 1000u);
    EXPECT_EQ(holds[0].ended_at_ms, expected_run(1000, 3, 1).end_ms);
    EXPECT_TRUE(holds[1].ended);

    // The held "/c" and Space reached the engine after the first run and expanded then; "xy"
    // waited for the second run and is the typed text now.
    EXPECT_EQ(fake::stdout_lines(),
              (std::vector<std::string>{"Gatilho dinâmico detectado: /a", "Gatilho dinâmico detectado: /c"}));
    EXPECT_EQ(current_typed_text(), "xy");
    EXPECT_EQ(written_contents().front(), fake::text_content("Ab"));
}

TEST_F(PasteRunTest, KeysThatReachedTheApplicationBeforeTheHold) {
    struct EarlyCase {
        const char* name;
        std::vector<InputEvent> early;
        std::optional<std::size_t> erase_pairs;  // none: the run leaves the text alone
        std::string typed_after;
    };
    const InputEvent shift = press(0xA0);
    const EarlyCase cases[] = {
        {"none", {}, 3, ""},
        {"letters and a Shift are taken out and typed again", {press_text("a"), shift, press_text("B")}, 5, "aB"},
        {"a letter erased again", {press_text("a"), press(vk::Back, "\b")}, 3, ""},
        {"a Backspace into the Space", {press(vk::Back, "\b")}, std::nullopt, ""},
        {"an arrow moved the caret", {press_text("a"), press(vk::Left)}, std::nullopt, "a"},
        {"a shortcut", {press_text("\x01")}, std::nullopt, "\x01"},
        {"a click", {InputEvent{EventKind::MouseButtonPress, 0, std::nullopt}}, std::nullopt, ""},
    };
    for (const EarlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        update_snippets_state({{"/t", "pasted"}});
        fake::reset();
        fake::set_key_delivery(handle_key_event);
        fake::set_early_events(c.early);

        run_trigger("/t");

        const auto holds = fake::key_holds();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_TRUE(holds[0].ended);
        if (c.erase_pairs) {
            EXPECT_EQ(fake::sent_keys(), expected_run(1000, *c.erase_pairs, 0).keys);
            EXPECT_EQ(holds[0].replay_early, !c.early.empty());
        } else {
            EXPECT_TRUE(fake::sent_keys().empty());
            EXPECT_TRUE(fake::clipboard_writes().empty());
            EXPECT_FALSE(holds[0].replay_early);
        }
        EXPECT_EQ(current_typed_text(), c.typed_after);
    }
}

TEST_F(PasteRunTest, RunGoesOnWhenTheKeysCannotBeHeld) {
    update_snippets_state({{"/t", "pasted"}});
    fake::fail_key_holds(true);
    run_trigger("/t");
    EXPECT_EQ(fake::sent_keys(), expected_run(1000, 3, 0).keys);
    EXPECT_EQ(written_contents().front(), fake::text_content("pasted"));
}

TEST_F(PasteRunTest, RestoreThreadThatCannotStartEndsOnlyTheRun) {
    update_snippets_state({{"/t", "pasted{{cursor}}ab"}, {"/u", "next"}});
    fake::set_clipboard(fake::text_content("user"));
    fake::fail_spawns(1, /*after=*/1);  // the run starts, its restore thread does not

    run_trigger("/t", 1000);

    EXPECT_EQ(fake::threads_ended_by_fatal(), 1u);
    EXPECT_EQ(fake::stderr_lines(),
              std::vector<std::string>{
                  "failed to spawn thread: SystemError { code: 11, message: \"Resource temporarily unavailable\" }"});
    EXPECT_EQ(fake::sent_keys(), expected_run(1000, 3, 0).keys);  // no caret moves
    EXPECT_EQ(fake::clipboard_content(), fake::text_content("pasted" "ab"));

    // Its turn was given up: the next run goes ahead, and takes over the restore that never
    // started, so the user's clipboard comes back after it.
    run_trigger("/u", 5000);
    EXPECT_EQ(written_contents(), (std::vector<ClipboardSnapshot>{fake::text_content("pasted" "ab"),
                                                                  fake::text_content("next"),
                                                                  fake::text_content("user")}));
}

TEST_F(PasteRunTest, LongRunsStayInsideTheirHold) {
    struct LongCase {
        const char* name;
        std::size_t trigger_length;
        std::size_t caret_moves;
        std::uint32_t owner_ms;  // how long the clipboard's owner takes to hand its content over
        bool saved_whole;
    };
    // A 6-character trigger and its Space, no caret moves, the paste from the clipboard.
    const std::uint32_t full_budget =
        timing::snapshot_budget_ms(timing::planned_hold_ms(7, 0, false), platform::max_key_hold_ms);
    const LongCase cases[] = {
        {"300 caret moves", 6, 300, 0, true},
        {"a long trigger and a long walk", 30, 250, 0, true},
        {"the longest trigger and the longest walk", 100, 300, 0, true},
        {"a slow clipboard owner", 6, 0, 3000, true},
        {"a slow owner and a long walk: the snapshot is cut short", 6, 300, 3000, false},
        // An owner that takes just the time left for the snapshot, and one that takes a moment more.
        {"an owner that takes the whole budget", 6, 0, full_budget, true},
        {"an owner that takes a millisecond more", 6, 0, full_budget + 1, false},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string trigger = "/" + std::string(c.trigger_length - 1, 't');
        update_snippets_state({{trigger, "{{cursor}}" + std::string(c.caret_moves, 'a')}});
        fake::reset();
        fake::set_clipboard(fake::text_content("user"));
        fake::set_snapshot_time_ms(c.owner_ms);

        run_trigger(trigger, 1000);

        const auto holds = fake::key_holds();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_FALSE(holds[0].lapsed);
        EXPECT_GT(holds[0].renewals, c.trigger_length + c.caret_moves);
        EXPECT_LE(holds[0].ended_at_ms - holds[0].awaited_at_ms, platform::max_key_hold_ms);
        // The hold lasts to the run's last key.
        const auto keys = fake::sent_keys();
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(holds[0].ended_at_ms, keys.back().at_ms + (c.caret_moves > 0 ? 5 : 40));
        const bool cut_line = !fake::stdout_lines().empty() &&
                              fake::stdout_lines().back().starts_with("Área de transferência salva só em parte");
        EXPECT_EQ(cut_line, !c.saved_whole);
        if (c.saved_whole) {
            EXPECT_EQ(fake::clipboard_content(), fake::text_content("user"));
        }
    }
}

TEST_F(PasteRunTest, ProgramEndPutsTheUsersClipboardBackBetweenTheHoldAndTheClose) {
    // A run's restore still waiting for its second when the program ends.
    auto opened = platform::clipboard_open();
    ASSERT_TRUE(opened);
    auto placed = platform::clipboard_set_text(std::move(opened.value()), "expansion");
    ASSERT_TRUE(placed);
    auto restore = std::make_shared<PendingRestore>();
    restore->saved.content = fake::text_content("user");
    restore->placed = placed.value();
    add_pending_restore(restore);

    end_input_and_clipboard();

    EXPECT_EQ(fake::program_end_steps(), (std::vector<std::string>{"keys released", "holds ended", "clipboard written",
                                                                   "key sender closed", "clipboard handed over"}));
    EXPECT_EQ(fake::clipboard_content(), fake::text_content("user"));
    // Nothing is sent after the close.
    const std::array<platform::KeyStroke, 1> late = {{{vk::Back, KeyDirection::Press}}};
    EXPECT_FALSE(platform::synthesize_keys(late));
    EXPECT_TRUE(fake::sent_keys().empty());
}

TEST_F(PasteRunTest, HeldKeysKeepTheirPlaceWhileNewOnesArrive) {
    // The user types on while holds begin and end: whatever the timing, the keys come out in
    // the order typed.
    std::mutex lock;
    std::vector<int> delivered;
    fake::set_key_delivery([&](const InputEvent& event) {
        std::this_thread::yield();
        std::lock_guard guard(lock);
        delivered.push_back(std::stoi(*event.text));
    });
    constexpr int key_count = 3300;
    std::atomic<bool> typing_done{false};
    std::thread user([&] {
        for (int i = 0; i < key_count; ++i) {
            fake::user_types(press_text(std::to_string(i)));
            if (i % 7 == 0) std::this_thread::yield();
        }
        typing_done = true;
    });
    while (!typing_done) {
        platform::begin_key_hold();
        (void)platform::await_key_hold(true);
        std::this_thread::yield();
        platform::end_key_hold();
    }
    user.join();
    std::lock_guard guard(lock);
    ASSERT_EQ(delivered.size(), std::size_t{key_count});
    for (int i = 0; i < key_count; ++i) ASSERT_EQ(delivered[static_cast<std::size_t>(i)], i) << "at " << i;
}

}  // namespace
}  // namespace vantrel::engine
