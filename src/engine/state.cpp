#include "engine/state.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "engine/console_lines.h"
#include "engine/shared_state.h"
#include "platform/console.h"

namespace vantrel::engine {

// Made on first use (thread-safe), never destroyed: detached threads may reach them until the
// very end of the process.
SharedSnippets& shared_snippets() {
    static auto* value = new SharedSnippets();
    return *value;
}

SharedSettings& shared_settings() {
    static auto* value = new SharedSettings();
    return *value;
}

void update_snippets_state(TriggerTable table) {
    // Index and line text are made before the write lock, which every Space or Enter waits for.
    TriggerIndex index = build_trigger_index(std::move(table));
    const std::string line = snippets_line(index.table.size());
    SharedSnippets& shared = shared_snippets();
    {
        std::unique_lock lock(shared.lock);
        std::swap(shared.index, index);
        platform::write_stdout_line(line);
    }
    // `index` now holds the replaced table, freed here outside the lock.
}

void update_settings(Settings settings) {
    const std::string line = settings_line(settings);
    SharedSettings& shared = shared_settings();
    std::unique_lock lock(shared.lock);
    shared.settings = std::move(settings);
    platform::write_stdout_line(line);
}

TriggerTable current_snippets() {
    SharedSnippets& shared = shared_snippets();
    std::shared_lock lock(shared.lock);
    return shared.index.table;
}

Settings current_settings() {
    SharedSettings& shared = shared_settings();
    std::shared_lock lock(shared.lock);
    return shared.settings;
}

}  // namespace vantrel::engine
