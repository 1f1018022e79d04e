#pragma once

namespace vantrel::engine {

// Starts the detached listener thread, which watches every key press of the system.
// A thread that cannot be started is fatal for the caller ("failed to spawn thread: ...").
void start_listener();

}  // namespace vantrel::engine
