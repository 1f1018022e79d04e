#include "engine/restore_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace vantrel::engine {

namespace {

// Restores whose second has not passed yet. Never destroyed: threads may use it during exit.
struct PendingRestores {
    std::mutex lock;
    std::vector<std::shared_ptr<PendingRestore>> waiting;
};

PendingRestores& pending_restores() {
    static auto* value = new PendingRestores();
    return *value;
}

void remove_pending(const std::shared_ptr<PendingRestore>& restore) {
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    std::erase(pending.waiting, restore);
}

// A copy of the restores waiting now, to work on without holding their lock.
std::vector<std::shared_ptr<PendingRestore>> waiting_restores() {
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    return pending.waiting;
}

void put_back(PendingRestore& restore) {
    // Nothing of ours reached the clipboard: what it holds is not ours to overwrite.
    if (!restore.placed) return;
    auto opened = platform::clipboard_open();
    if (!opened) return;
    // Checked after opening, which keeps other writers out where the system allows it.
    if (!platform::clipboard_holds(*restore.placed)) return;
    if (restore.saved.content.items.empty()) {
        platform::clipboard_set_text(std::move(opened.value()), "");
    } else {
        platform::clipboard_restore(std::move(opened.value()), restore.saved.content);
    }
}

}  // namespace

std::mutex& clipboard_handover() {
    static auto* value = new std::mutex();
    return *value;
}

void add_pending_restore(const std::shared_ptr<PendingRestore>& restore) {
    PendingRestores& pending = pending_restores();
    std::lock_guard lock(pending.lock);
    pending.waiting.push_back(restore);
}

std::shared_ptr<PendingRestore> take_over_pending_restores() {
    std::shared_ptr<PendingRestore> current;
    for (const auto& restore : waiting_restores()) {
        if (restore->claimed.exchange(true)) continue;
        remove_pending(restore);
        if (restore->placed && platform::clipboard_holds(*restore->placed)) current = restore;
    }
    return current;
}

void restore_clipboard(std::shared_ptr<PendingRestore> restore) {
    platform::pause_ms(1000);
    {
        std::lock_guard handover(clipboard_handover());
        if (!restore->claimed.exchange(true)) put_back(*restore);
    }
    remove_pending(restore);
}

void restore_pending_clipboards() {
    const auto waiting = waiting_restores();
    std::lock_guard handover(clipboard_handover());
    for (const auto& restore : waiting) {
        if (!restore->claimed.exchange(true)) put_back(*restore);
    }
}

}  // namespace vantrel::engine
