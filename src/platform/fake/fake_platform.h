#pragma once
// Control of the fake platform, for tests. Nothing here sleeps or touches the real system:
// - time is virtual and kept per thread, in milliseconds: pause_ms advances only the calling
//   thread, and a thread started through the platform begins at the time of the thread that
//   started it (so a restore thread's pause and the caret moves of its run get their own stamps).
//   A thread blocked on anything but pause_ms does not pass virtual time.
// - every synthesised key, clipboard opening and clipboard write is recorded with the virtual
//   time of the thread that made it;
// - the clipboard is in memory, with any number of formats, and can be made occupied;
// - console lines are captured instead of written, and the output can be blocked;
// - fatal_exit, and fatal outside a platform thread, throw ProgramExit instead of ending the
//   process; fatal on a platform thread ends only that thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/thread.h"

namespace vantrel::platform::fake {

// Virtual time of the calling thread.
std::uint64_t now_ms();
void set_now_ms(std::uint64_t ms);

// What local_now gives: each call takes the next reading; the last one then repeats.
void set_local_times(std::vector<LocalTime> readings);
void set_local_time(const LocalTime& reading);

// Keys.
struct SentKey {
    std::uint64_t at_ms = 0;
    std::uint16_t key = 0;
    KeyDirection direction = KeyDirection::Press;
    bool operator==(const SentKey&) const = default;
};
std::vector<SentKey> sent_keys();

// Batches: every stroke of a synthesize_keys call is recorded at the same virtual time.

// Key holds, in the order begun.
struct KeyHoldRecord {
    std::uint64_t begun_at_ms = 0;
    std::uint64_t awaited_at_ms = 0;
    std::uint64_t ended_at_ms = 0;
    bool ended = false;
    // The early keys only added characters: the run erased them, and the end typed them again.
    bool replay_early = false;
    std::size_t renewals = 0;
    // A renewal or the end came after the renewed step plus the grace, or after the ceiling.
    bool lapsed = false;
};
std::vector<KeyHoldRecord> key_holds();
// What the next hold gives as its early events (keys that reached the application before it).
void set_early_events(std::vector<InputEvent> early);
// Holds begun from now on cannot hold the keys.
void fail_key_holds(bool fail);
// How typed and released keys reach the engine; unset: through the running listen (deliver).
void set_key_delivery(InputCallback delivery);
// The user types `event`: it waits while a hold is under way, else it is handed on at once.
void user_types(InputEvent event);

// Listen: fails at once with `error` while one is set (nullopt: listen waits for events).
void set_listen_failure(std::optional<ListenError> error);
// Hands `event` to the callback of the running listen, on its thread, after earlier ones.
void deliver(InputEvent event);
// Makes a running (or the next) listen return without failure.
void end_listen();

// Clipboard. The fake's Unicode text format:
inline constexpr std::string_view text_format = "text/plain;charset=utf-8";
ClipboardSnapshot text_content(std::string_view text);

// Replaces the content, as another program would (the change is not a write of ours).
void set_clipboard(ClipboardSnapshot content);
// The same, at virtual time `at_ms`: applied before the first clipboard call made by a thread
// whose time has reached it.
void set_clipboard_at(std::uint64_t at_ms, ClipboardSnapshot content);
ClipboardSnapshot clipboard_content();
// A snapshot takes `ms` of virtual time, as an owner that answers slowly; one given a smaller
// budget stops at the budget, incomplete.
void set_snapshot_time_ms(std::uint32_t ms);
// The next `attempts` opening attempts fail as if another program held the clipboard.
void occupy_clipboard(std::size_t attempts);
bool clipboard_is_open();

struct ClipboardOpening {
    std::uint64_t at_ms = 0;
    bool succeeded = false;
};
std::vector<ClipboardOpening> clipboard_openings();

struct ClipboardWrite {
    std::uint64_t at_ms = 0;
    ClipboardSnapshot content;
};
std::vector<ClipboardWrite> clipboard_writes();

// Console lines written so far (waiting until they have reached the output, unless it is
// blocked: then what it holds).
std::vector<std::string> stdout_lines();
std::vector<std::string> stderr_lines();
// While blocked, the output takes no line, as a pipe that nobody reads; the writers wait.
void block_console_output(bool blocked);
// Lines dropped, on both streams, because a blocked output's backlog was full.
std::uint64_t console_lines_dropped();

// Threads: after `after` more successful starts, the next `count` starts fail with `error`.
void fail_spawns(std::size_t count, std::size_t after = 0,
                 SystemError error = {11, "Resource temporarily unavailable"});

// The steps of the program's end taken so far, in order: "keys released", "holds ended",
// "key sender closed", "clipboard handed over", and "clipboard written" for each write to the
// clipboard once the end has begun.
std::vector<std::string> program_end_steps();

// Waits (in real time, at most `limit_ms`) until every thread started through the platform has
// ended or waits in listen with nothing left to deliver. False on time-out.
bool wait_idle(std::uint32_t limit_ms = 30'000);

// Thrown instead of ending the process.
struct ProgramExit {
    std::string message;
};
// Messages of fatal_exit calls met on platform threads (where nobody can catch ProgramExit).
std::vector<std::string> program_exits();
// How many platform threads ended through fatal.
std::size_t threads_ended_by_fatal();

// Waits for idle, then forgets every record and scripted behaviour, and clears the clipboard
// and the calling thread's time.
void reset();

}  // namespace vantrel::platform::fake

namespace vantrel::platform {
inline bool operator==(const ClipboardItem& a, const ClipboardItem& b) {
    return a.format == b.format && a.bytes == b.bytes;
}
inline bool operator==(const ClipboardSnapshot& a, const ClipboardSnapshot& b) { return a.items == b.items; }
}  // namespace vantrel::platform
