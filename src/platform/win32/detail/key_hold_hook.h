#pragma once
// The key hold's part in the low-level keyboard hook.
#include <windows.h>

namespace vantrel::platform::win32 {

// Called by the hook for every key event, before the input callback. True when the hold keeps
// the event: the hook then swallows it and does not hand it to the callback.
bool hold_takes_key(const KBDLLHOOKSTRUCT& key, bool release);

}  // namespace vantrel::platform::win32
