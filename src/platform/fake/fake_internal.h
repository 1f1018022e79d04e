#pragma once
// Bookkeeping shared by the fake's parts.
#include <cstdint>
#include <string>

namespace vantrel::platform::fake::detail {

// The calling thread's virtual time.
std::uint64_t& thread_now();

// True on a thread started through spawn_detached or spawn_named.
bool on_platform_thread();

// A platform thread waits in listen with nothing to deliver (it then counts as idle).
void listener_waiting(bool waiting);
// An event was handed to listen / its callback has returned.
void event_delivered();
void event_handled();

// One step of the program's end was taken (see fake::program_end_steps).
void note_end_step(std::string step);
// True once any step of the program's end has been taken.
bool program_ending();

// Each part forgets its records and scripted behaviour.
void clear_clock();
void clear_console();
void clear_listen();
void clear_sent_keys();
void clear_key_hold();
void clear_clipboard();
void clear_threads();
void clear_end_steps();
void clear_paste_keys();

}  // namespace vantrel::platform::fake::detail
