#pragma once
// The expansion run: erase the trigger, paste the expansion through the clipboard, put the
// clipboard's earlier content back a second later, move the caret to the marker. The user's keys
// are held for the whole run and reach the application right after it.
#include <string>
#include <string_view>

#include "engine/run_queue.h"

namespace vantrel::engine {

// Body of a run's thread: waits for the run's turn, runs it, and gives the turn up when its keys
// are done (its restore may still be waiting).
void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket);

// The run itself, inside the key hold begun at the match.
void expand_snippet(std::string_view trigger, std::string_view expansion);

}  // namespace vantrel::engine
