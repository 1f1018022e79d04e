#pragma once
// The engine's process-wide values behind their locks. Each is made on first use and lives until
// the process ends. Lock rules: the typed-text mutex (key_callback.cpp) may be held while taking
// the snippets read lock, never the other way; the settings lock and the write locks are only
// ever taken with no other engine lock held.
#include <shared_mutex>

#include "engine/settings.h"
#include "engine/trigger_index.h"

namespace vantrel::engine {

struct SharedSnippets {
    std::shared_mutex lock;
    TriggerIndex index;
};

struct SharedSettings {
    std::shared_mutex lock;
    Settings settings;
};

SharedSnippets& shared_snippets();
SharedSettings& shared_settings();

}  // namespace vantrel::engine
