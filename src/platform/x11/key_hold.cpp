// The key hold on X11: an XI2 grab of every physical keyboard (slave device not made by XTEST)
// holds the user's keys away from the focused window, which sees no focus change, while the
// program's XTEST keys still reach it. The grabbed keys come to this connection and are typed
// again afterwards through XTEST, in order, with the modifiers the user held.
//
// Three things the server does not do for us:
// - The master keyboard keeps every key that was down when the grab began (the Space that
//   completed the trigger, a Shift held for the next capital) down for good: their releases go to
//   the grab. It would auto-repeat them, and a held Shift would turn the run's Ctrl+V into
//   Ctrl+Shift+V. Such keys are released on the master through XTEST right after the grab (the
//   XTEST press of a key that is already down is dropped; its release goes through).
// - A modifier that was down before the grab and is still held when a held key is typed again
//   must be down again for that key: it is pressed through XTEST just before, and released when the
//   user's release of it comes.
// - The recorded stream shows which keys reached the application before the grab took effect;
//   the listener keeps them as early keys for the run (see key_hold_service.h).
//
// After the run the held keys are typed again; keys the user still types go the same way until no
// key of the user's is down, and then the grab ends, so that the master and the keyboards agree
// on what is down. The grab ends by itself max_key_hold_ms after the hold began, at the program's
// end, and with the connection (the server drops a client's grabs when it goes away).
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/key_hold.h"
#include "platform/process.h"
#include "platform/x11/detail/key_hold_service.h"
#include "platform/x11/detail/listen_status.h"
#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform {
namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;

// How long a run waits for the grab and for the recorded stream to show it.
constexpr auto kStartWait = std::chrono::milliseconds(500);

enum class Phase {
    Idle,       // no grab
    Starting,   // a hold was asked for; the grab is being made
    Holding,    // keys are held for a run
    Replaying,  // the held keys are being typed again; the user's keys still go through the grab
};

struct EarlyKey {
    std::optional<RawKey> raw;  // none for buttons
    InputEvent event;
};

class KeyHold {
public:
    void begin();
    KeyHoldStart await();
    void end(bool replay_early);
    bool keep_as_early(const RawKey* raw, const InputEvent& event);
    void grab_request_recorded(std::uint32_t client_id_base);
    void end_at_exit();

private:
    // Grab thread.
    void run();
    bool connect();
    void wake();
    void grab_keyboards();
    void grab_device(std::uint16_t device);
    void release_stale_master_keys();
    void handle_event(xcb_generic_event_t* event);
    void replay_queue();
    void type_again(const RawKey& key);
    void fake(std::uint8_t type, std::uint8_t keycode);
    void finish();
    std::uint8_t modifier_bits_of(std::uint8_t keycode) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Idle;
    int open_runs_ = 0;
    bool early_open_ = false;
    bool early_taken_ = false;
    std::vector<EarlyKey> early_;
    std::vector<RawKey> early_to_replay_;
    int markers_expected_ = 0;
    int markers_seen_ = 0;
    bool grab_done_ = false;
    bool grab_ok_ = false;
    bool closed_ = false;
    Clock::time_point deadline_{};
    std::deque<RawKey> queue_;
    std::uint32_t id_base_ = 0;
    bool started_ = false;
    int wake_fd_ = -1;
    // The listen thread whose callback began the hold: only its recorded stream tells what reached
    // the application (another listen of the process sees the same events later).
    std::thread::id early_thread_;

    // Grab thread only.
    std::optional<DisplayConnection> display_;
    std::uint8_t xi_opcode_ = 0;
    std::vector<std::uint16_t> grabbed_;
    std::set<std::uint8_t> user_down_;      // keys of the user's that are down
    std::set<std::uint8_t> carried_;        // modifiers held since before the grab
    std::set<std::uint8_t> pressed_again_;  // keys our XTEST presses hold down
    std::vector<std::uint8_t> modifier_map_;
    int keycodes_per_modifier_ = 0;
};

KeyHold& key_hold() {
    // Never destroyed: the grab thread and other threads use it during exit.
    static KeyHold* hold = [] {
        static constexpr auto end = [] { key_hold().end_at_exit(); };
        at_program_end(end);
        return new KeyHold;
    }();
    return *hold;
}

void KeyHold::wake() {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

void KeyHold::begin() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (!started_) {
        started_ = true;
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread([this] { run(); }).detach();
    }
    ++open_runs_;
    if (is_listen_thread()) early_thread_ = std::this_thread::get_id();
    if (phase_ == Phase::Idle || phase_ == Phase::Replaying) {
        phase_ = Phase::Starting;
        early_open_ = true;
        early_taken_ = false;
        early_.clear();
        markers_expected_ = 0;
        markers_seen_ = 0;
        grab_done_ = false;
        grab_ok_ = false;
        deadline_ = Clock::now() + std::chrono::milliseconds(max_key_hold_ms);
    }
    wake();
}

KeyHoldStart KeyHold::await() {
    std::unique_lock lock(mutex_);
    if (open_runs_ == 0 || phase_ == Phase::Idle) return KeyHoldStart{};
    if (!changed_.wait_for(lock, kStartWait, [&] { return grab_done_ && !early_open_; })) {
        early_open_ = false;
    }
    KeyHoldStart start;
    start.holding = grab_ok_;
    if (!early_taken_) {
        early_taken_ = true;
        early_to_replay_.clear();
        for (EarlyKey& key : early_) {
            if (key.raw) early_to_replay_.push_back(*key.raw);
            start.early.push_back(std::move(key.event));
        }
        early_.clear();
    }
    return start;
}

void KeyHold::end(bool replay_early) {
    std::lock_guard lock(mutex_);
    if (open_runs_ == 0) return;
    --open_runs_;
    if (replay_early) {
        queue_.insert(queue_.begin(), early_to_replay_.begin(), early_to_replay_.end());
    }
    early_to_replay_.clear();
    if (open_runs_ == 0 && phase_ != Phase::Idle) phase_ = Phase::Replaying;
    wake();
}

bool KeyHold::keep_as_early(const RawKey* raw, const InputEvent& event) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Starting || !early_open_ || std::this_thread::get_id() != early_thread_) return false;
    early_.push_back({raw ? std::optional<RawKey>(*raw) : std::nullopt, event});
    return true;
}

void KeyHold::grab_request_recorded(std::uint32_t client_id_base) {
    std::lock_guard lock(mutex_);
    if (client_id_base != id_base_ || phase_ != Phase::Starting || !early_open_ ||
        std::this_thread::get_id() != early_thread_) {
        return;
    }
    ++markers_seen_;
    if (markers_expected_ > 0 && markers_seen_ >= markers_expected_) {
        early_open_ = false;
        changed_.notify_all();
    }
}

void KeyHold::end_at_exit() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    if (phase_ == Phase::Idle) return;
    // The user's keys typed during the run are typed now rather than lost; then the grab ends.
    phase_ = Phase::Replaying;
    open_runs_ = 0;
    wake();
    changed_.wait_for(lock, std::chrono::milliseconds(300), [&] { return phase_ == Phase::Idle; });
}

bool KeyHold::connect() {
    ConnectResult result = connect_display();
    if (!result.display) return false;
    xcb_connection_t* c = result.display->connection.get();
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xi == nullptr || xi->present == 0 || xtest == nullptr || xtest->present == 0) return false;
    XcbPtr<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2) return false;
    xi_opcode_ = xi->major_opcode;

    // New keyboards plugged in during a hold are grabbed too.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(c, result.display->root, 1, &mask.head);

    XcbPtr<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (modifiers) {
        keycodes_per_modifier_ = modifiers->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        modifier_map_.assign(codes, codes + 8 * keycodes_per_modifier_);
    }
    {
        std::lock_guard lock(mutex_);
        id_base_ = xcb_get_setup(c)->resource_id_base;
    }
    display_ = std::move(result.display);
    return true;
}

std::uint8_t KeyHold::modifier_bits_of(std::uint8_t keycode) const {
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < modifier_map_.size(); ++i) {
        if (modifier_map_[i] == keycode && keycode != 0) {
            bits |= static_cast<std::uint8_t>(1u << (i / static_cast<std::size_t>(keycodes_per_modifier_)));
        }
    }
    return bits;
}

void KeyHold::grab_device(std::uint16_t device) {
    xcb_connection_t* c = display_->connection.get();
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    auto cookie = xcb_input_xi_grab_device(c, display_->root, XCB_CURRENT_TIME, XCB_NONE, device,
                                           XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                           0, 1, &mask);
    XcbPtr<xcb_input_xi_grab_device_reply_t> reply(xcb_input_xi_grab_device_reply(c, cookie, nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS &&
        std::find(grabbed_.begin(), grabbed_.end(), device) == grabbed_.end()) {
        grabbed_.push_back(device);
    }
}

// Keyboards that a person types on: every slave keyboard but the XTEST ones.
std::vector<std::uint16_t> physical_keyboards(xcb_connection_t* c) {
    std::vector<std::uint16_t> devices;
    XcbPtr<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t* info = it.data;
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD || info->enabled == 0) continue;
        const std::string_view name(xcb_input_xi_device_info_name(info),
                                    static_cast<std::size_t>(xcb_input_xi_device_info_name_length(info)));
        if (name.find("XTEST") != std::string_view::npos) continue;
        devices.push_back(info->deviceid);
    }
    return devices;
}

void KeyHold::grab_keyboards() {
    xcb_connection_t* c = display_->connection.get();
    const bool fresh = grabbed_.empty();
    const std::vector<std::uint16_t> devices = fresh ? physical_keyboards(c) : grabbed_;
    {
        // Counted before the requests go out: the listener may see them at once.
        std::lock_guard lock(mutex_);
        markers_expected_ = static_cast<int>(devices.size());
        if (devices.empty() || !wait_for_recording_listens(1, std::chrono::milliseconds(0))) early_open_ = false;
    }
    // Grabbing a keyboard we hold again changes nothing but marks the start in the recorded stream.
    for (std::uint16_t device : devices) grab_device(device);
    if (fresh && !grabbed_.empty()) release_stale_master_keys();
    std::lock_guard lock(mutex_);
    grab_done_ = true;
    grab_ok_ = !grabbed_.empty();
    if (markers_seen_ >= markers_expected_) early_open_ = false;
    changed_.notify_all();
}

void KeyHold::release_stale_master_keys() {
    xcb_connection_t* c = display_->connection.get();
    XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) return;
    for (unsigned code = 8; code < 256; ++code) {
        if (((keymap->keys[code / 8] >> (code % 8)) & 1u) == 0) continue;
        const auto keycode = static_cast<std::uint8_t>(code);
        if (pressed_again_.count(keycode) != 0) continue;
        fake(XCB_KEY_PRESS, keycode);
        fake(XCB_KEY_RELEASE, keycode);
        user_down_.insert(keycode);
        if (modifier_bits_of(keycode) != 0) carried_.insert(keycode);
    }
    wait_for_server(c);
}

void KeyHold::fake(std::uint8_t type, std::uint8_t keycode) {
    xcb_test_fake_input(display_->connection.get(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void KeyHold::type_again(const RawKey& key) {
    if (key.press) {
        for (std::uint8_t modifier : carried_) {
            if ((modifier_bits_of(modifier) & key.modifiers) != 0 && pressed_again_.insert(modifier).second) {
                fake(XCB_KEY_PRESS, modifier);
            }
        }
        fake(XCB_KEY_PRESS, key.keycode);
        pressed_again_.insert(key.keycode);
        return;
    }
    carried_.erase(key.keycode);
    // A key pressed before the grab was released on the master already.
    if (pressed_again_.erase(key.keycode) != 0) fake(XCB_KEY_RELEASE, key.keycode);
}

void KeyHold::replay_queue() {
    for (;;) {
        RawKey key;
        {
            std::lock_guard lock(mutex_);
            if (phase_ != Phase::Replaying || queue_.empty()) break;
            key = queue_.front();
            queue_.pop_front();
        }
        type_again(key);
    }
    xcb_flush(display_->connection.get());
}

void KeyHold::finish() {
    xcb_connection_t* c = display_->connection.get();
    for (std::uint8_t keycode : pressed_again_) fake(XCB_KEY_RELEASE, keycode);
    pressed_again_.clear();
    carried_.clear();
    for (std::uint16_t device : grabbed_) xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, device);
    grabbed_.clear();
    // Keys that came to the grab just before it ended are here by now: typed too, not lost.
    wait_for_server(c);
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle_event(event.get());
    std::deque<RawKey> late;
    {
        std::lock_guard lock(mutex_);
        late.swap(queue_);
    }
    for (const RawKey& key : late) {
        if (key.press) {
            fake(XCB_KEY_PRESS, key.keycode);
            fake(XCB_KEY_RELEASE, key.keycode);
        }
    }
    wait_for_server(c);
    user_down_.clear();
}

void KeyHold::handle_event(xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != xi_opcode_) return;
    if (generic->event_type == XCB_INPUT_KEY_PRESS || generic->event_type == XCB_INPUT_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_input_key_press_event_t*>(event);
        const RawKey raw{generic->event_type == XCB_INPUT_KEY_PRESS, static_cast<std::uint8_t>(key->detail),
                         static_cast<std::uint16_t>(key->mods.base | key->mods.latched)};
        if (raw.press) {
            user_down_.insert(raw.keycode);
        } else {
            user_down_.erase(raw.keycode);
        }
        std::lock_guard lock(mutex_);
        queue_.push_back(raw);
        return;
    }
    if (generic->event_type == XCB_INPUT_HIERARCHY && !grabbed_.empty()) {
        auto* hierarchy = reinterpret_cast<xcb_input_hierarchy_event_t*>(event);
        constexpr std::uint32_t added = XCB_INPUT_HIERARCHY_MASK_SLAVE_ADDED | XCB_INPUT_HIERARCHY_MASK_DEVICE_ENABLED;
        if ((hierarchy->flags & added) == 0) return;
        for (std::uint16_t device : physical_keyboards(display_->connection.get())) {
            if (std::find(grabbed_.begin(), grabbed_.end(), device) == grabbed_.end()) grab_device(device);
        }
    }
}

void KeyHold::run() {
    for (;;) {
        if (!display_) {
            // Connected when a hold is asked for; without a display every start reports at once
            // that it cannot hold.
            bool wanted = false;
            {
                std::lock_guard lock(mutex_);
                wanted = phase_ == Phase::Starting;
            }
            if (wanted && !connect()) display_.reset();
        }
        Phase phase;
        bool grab_wanted;
        Clock::time_point deadline;
        {
            std::lock_guard lock(mutex_);
            phase = phase_;
            grab_wanted = phase_ == Phase::Starting && !grab_done_;
            deadline = deadline_;
            if (!display_ && phase_ != Phase::Idle) {
                grab_done_ = true;
                early_open_ = false;
                changed_.notify_all();
                if (phase_ == Phase::Replaying) phase_ = Phase::Idle;
            }
        }
        if (display_) {
            if (grab_wanted) grab_keyboards();
            xcb_connection_t* c = display_->connection.get();
            while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle_event(event.get());
            const bool overdue = phase != Phase::Idle && Clock::now() >= deadline;
            if (overdue) {
                std::lock_guard lock(mutex_);
                phase_ = Phase::Replaying;
                open_runs_ = 0;
                early_open_ = false;
                grab_done_ = true;
                changed_.notify_all();
            }
            if (phase == Phase::Replaying || overdue) {
                replay_queue();
                bool done = false;
                {
                    std::lock_guard lock(mutex_);
                    done = phase_ == Phase::Replaying && queue_.empty() && (user_down_.empty() || overdue);
                }
                if (done) {
                    finish();
                    std::lock_guard lock(mutex_);
                    if (phase_ == Phase::Replaying && queue_.empty()) {
                        phase_ = Phase::Idle;
                        changed_.notify_all();
                    }
                }
            }
            if (xcb_connection_has_error(c) != 0) {
                display_.reset();
                std::lock_guard lock(mutex_);
                queue_.clear();
                phase_ = Phase::Idle;
                grab_done_ = true;
                early_open_ = false;
                changed_.notify_all();
                continue;
            }
        }
        int timeout_ms = -1;
        {
            std::lock_guard lock(mutex_);
            if (phase_ != Phase::Idle) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
                timeout_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, max_key_hold_ms));
            }
        }
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {display_ ? xcb_get_file_descriptor(display_->connection.get()) : -1, POLLIN, 0}};
        poll(fds, display_ ? 2 : 1, timeout_ms);
        std::uint64_t drained = 0;
        (void)!read(wake_fd_, &drained, sizeof drained);
    }
}

}  // namespace

bool keep_as_early(const RawKey* raw, const InputEvent& event) { return key_hold().keep_as_early(raw, event); }

void grab_request_recorded(std::uint32_t client_id_base) { key_hold().grab_request_recorded(client_id_base); }

}  // namespace x11

void begin_key_hold() { x11::key_hold().begin(); }

KeyHoldStart await_key_hold() { return x11::key_hold().await(); }

void end_key_hold(bool replay_early) { x11::key_hold().end(replay_early); }

}  // namespace vantrel::platform
