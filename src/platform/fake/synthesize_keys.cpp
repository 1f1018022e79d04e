#include <mutex>
#include <vector>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"
#include "platform/keyboard.h"

namespace vantrel::platform {

namespace {

struct SentKeys {
    std::mutex lock;
    std::vector<fake::SentKey> sent;
    bool closed = false;
};

SentKeys& sent_record() {
    // Never destroyed: detached run threads may still send during exit.
    static auto* value = new SentKeys();
    return *value;
}

}  // namespace

bool synthesize_key(std::uint16_t virtual_key, KeyDirection direction) {
    SentKeys& k = sent_record();
    std::lock_guard lock(k.lock);
    if (k.closed) return false;
    k.sent.push_back({fake::detail::thread_now(), virtual_key, direction});
    return true;
}

bool synthesize_keys(std::span<const KeyStroke> strokes) {
    SentKeys& k = sent_record();
    std::lock_guard lock(k.lock);
    if (k.closed) return false;
    for (const KeyStroke& stroke : strokes) {
        k.sent.push_back({fake::detail::thread_now(), stroke.virtual_key, stroke.direction});
    }
    return true;
}

// The fake keeps no key down, so there is nothing to release; later keys are refused.
void release_program_keys() {
    {
        std::lock_guard lock(sent_record().lock);
        sent_record().closed = true;
    }
    fake::detail::note_end_step("keys released");
}

void close_key_sender() { fake::detail::note_end_step("key sender closed"); }

namespace fake {

std::vector<SentKey> sent_keys() {
    std::lock_guard lock(sent_record().lock);
    return sent_record().sent;
}

namespace detail {
void clear_sent_keys() {
    std::lock_guard lock(sent_record().lock);
    sent_record().sent.clear();
    sent_record().closed = false;
}
}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
