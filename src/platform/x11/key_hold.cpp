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
//   the listener hands them to the hold (see key_hold_service.h). When they only added characters
//   the run erases them with the trigger and they are typed again first at the end; otherwise
//   they go on to the input callback and the run leaves the text alone.
//
// After the run the held keys are typed again; keys the user still types go the same way until no
// key of the user's is down, and then the grab ends, so that the master and the keyboards agree
// on what is down. The grab ends by itself when the run stops renewing it (key_hold_grace_ms after
// its renewed step) or reaches its ceiling (max_key_hold_ms after await), at the program's end,
// and with the connection (the server drops a client's grabs when it goes away).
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

#include "platform/common/early_keys.h"
#include "platform/common/made_on_first_use.h"
#include "platform/key_hold.h"
#include "platform/x11/detail/key_hold_service.h"
#include "platform/x11/detail/listen_status.h"
#include "platform/x11/detail/master_keys.h"
#include "platform/x11/detail/modifier_map.h"
#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform {
namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;

// How long a run waits for the grab and for the recorded stream to show it.
constexpr auto kStartWait = std::chrono::milliseconds(500);
constexpr auto kGrace = std::chrono::milliseconds(key_hold_grace_ms);

enum class Phase {
    Idle,       // no grab
    Holding,    // a hold was asked for: the grab is made, and keeps the keys for the runs
    Replaying,  // the held keys are being typed again; the user's keys still go through the grab
};

struct EarlyKey {
    std::optional<RawKey> raw;  // none for buttons
    InputEvent event;
};

// What the runs, the listener and the grab thread share; guarded by KeyHold::mutex_.
struct SharedState {
    Phase phase = Phase::Idle;
    int open_runs = 0;
    bool early_open = false;
    bool early_taken = false;
    std::vector<EarlyKey> early;
    // Early keys that the run erases with the trigger, typed again first at its end.
    std::vector<RawKey> early_to_replay;
    int markers_expected = 0;
    int markers_seen = 0;
    bool grab_done = false;
    bool grab_ok = false;
    bool closed = false;
    // The hold ends by itself at the earlier of the two: the renewed step plus the grace is over
    // (the run stalled), or the run's ceiling is reached.
    Clock::time_point renewed_until{};
    Clock::time_point ceiling{};
    std::deque<RawKey> queue;  // the user's keys that came to the grab, to be typed again
    std::uint32_t id_base = 0;
    // The listen thread whose callback began the hold: only its recorded stream tells what reached
    // the application (another listen of the process sees the same events later).
    std::thread::id early_thread;

    Clock::time_point deadline() const { return std::min(renewed_until + kGrace, ceiling); }
};

// What only the grab thread touches: its connection and what it knows of the keyboard.
struct GrabThreadState {
    std::optional<DisplayConnection> display;
    std::uint8_t xi_opcode = 0;
    std::vector<std::uint16_t> grabbed;
    std::set<std::uint8_t> user_down;      // keys of the user's that are down
    std::set<std::uint8_t> carried;        // modifiers held since before the grab
    std::set<std::uint8_t> pressed_again;  // keys our XTEST presses hold down
    ModifierMap modifiers;

    xcb_connection_t* connection() const { return display->connection.get(); }
};

class KeyHold {
public:
    void begin();
    KeyHoldStart await(bool run_types);
    void renew(std::uint32_t next_step_ms);
    void end();
    bool keep_as_early(const RawKey* raw, const InputEvent& event);
    void grab_request_recorded(std::uint32_t client_id_base);
    void end_at_exit();

private:
    void wake();

    // Grab thread.
    void run();
    void connect_if_wanted();
    bool connect();
    // Grabs, reads what came to the grab, ends an overdue hold and types the held keys again.
    void serve_display();
    void drop_display();
    void wait_for_work();
    void grab_keyboards();
    void grab_device(std::uint16_t device);
    void release_stale_master_keys();
    void handle_event(xcb_generic_event_t* event);
    void replay_queue();
    void type_again(const RawKey& key);
    void fake(std::uint8_t type, std::uint8_t keycode);
    void finish();

    std::mutex mutex_;
    std::condition_variable changed_;
    SharedState shared_;
    bool started_ = false;  // the grab thread; set once, under mutex_
    int wake_fd_ = -1;      // set with started_
    GrabThreadState grab_;
};

// The grab thread and other threads use it during exit; the program's end looks for it without
// making one.
MadeOnFirstUse<KeyHold> key_hold;

void KeyHold::wake() {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

void KeyHold::begin() {
    std::lock_guard lock(mutex_);
    SharedState& s = shared_;
    if (s.closed) return;
    if (!started_) {
        started_ = true;
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread([this] { run(); }).detach();
    }
    ++s.open_runs;
    if (is_listen_thread()) s.early_thread = std::this_thread::get_id();
    if (s.phase == Phase::Idle || s.phase == Phase::Replaying) {
        s.phase = Phase::Holding;
        s.early_open = true;
        s.early_taken = false;
        s.early.clear();
        s.markers_expected = 0;
        s.markers_seen = 0;
        s.grab_done = false;
        s.grab_ok = false;
        // Until the run awaits the hold and starts its own time.
        const Clock::time_point now = Clock::now();
        s.renewed_until = now + kStartWait;
        s.ceiling = now + kStartWait + std::chrono::milliseconds(max_key_hold_ms);
    }
    wake();
}

KeyHoldStart KeyHold::await(bool run_types) {
    std::unique_lock lock(mutex_);
    SharedState& s = shared_;
    if (s.open_runs == 0 || s.phase == Phase::Idle) return KeyHoldStart{};
    if (!changed_.wait_for(lock, kStartWait, [&] { return s.grab_done && !s.early_open; })) {
        s.early_open = false;
    }
    if (s.phase == Phase::Holding) {
        const Clock::time_point now = Clock::now();
        s.renewed_until = now;
        s.ceiling = now + std::chrono::milliseconds(max_key_hold_ms);
        wake();
    }
    KeyHoldStart start;
    start.holding = s.grab_ok && s.phase == Phase::Holding;
    if (s.early_taken) return start;
    s.early_taken = true;
    std::vector<InputEvent> events;
    std::vector<RawKey> raws;
    for (EarlyKey& key : s.early) {
        if (key.raw) raws.push_back(*key.raw);
        events.push_back(std::move(key.event));
    }
    s.early.clear();
    const std::optional<std::size_t> added = characters_added_by(events);
    if (added && run_types) {
        start.extra_characters = *added;
        s.early_to_replay = std::move(raws);
        return start;
    }
    // Left where they are: the callback learns of them as of any key that reached the application.
    start.text_changed = !added;
    s.early_to_replay.clear();
    const std::thread::id listen_thread = s.early_thread;
    lock.unlock();
    hand_to_listen_callback(listen_thread, std::move(events));
    return start;
}

void KeyHold::renew(std::uint32_t next_step_ms) {
    std::lock_guard lock(mutex_);
    SharedState& s = shared_;
    if (s.phase != Phase::Holding || s.open_runs == 0) return;
    const Clock::time_point before = s.deadline();
    s.renewed_until = Clock::now() + std::chrono::milliseconds(next_step_ms);
    // The grab thread sleeps until the deadline it last saw; only an earlier one needs it awake.
    if (s.deadline() < before) wake();
}

void KeyHold::end() {
    std::lock_guard lock(mutex_);
    SharedState& s = shared_;
    if (s.open_runs == 0) return;
    --s.open_runs;
    s.queue.insert(s.queue.begin(), s.early_to_replay.begin(), s.early_to_replay.end());
    s.early_to_replay.clear();
    if (s.open_runs == 0 && s.phase != Phase::Idle) s.phase = Phase::Replaying;
    wake();
}

bool KeyHold::keep_as_early(const RawKey* raw, const InputEvent& event) {
    std::lock_guard lock(mutex_);
    SharedState& s = shared_;
    if (s.phase != Phase::Holding || !s.early_open || std::this_thread::get_id() != s.early_thread) return false;
    s.early.push_back({raw ? std::optional<RawKey>(*raw) : std::nullopt, event});
    return true;
}

void KeyHold::grab_request_recorded(std::uint32_t client_id_base) {
    std::lock_guard lock(mutex_);
    SharedState& s = shared_;
    if (client_id_base != s.id_base || s.phase != Phase::Holding || !s.early_open ||
        std::this_thread::get_id() != s.early_thread) {
        return;
    }
    ++s.markers_seen;
    if (s.markers_expected > 0 && s.markers_seen >= s.markers_expected) {
        s.early_open = false;
        changed_.notify_all();
    }
}

void KeyHold::end_at_exit() {
    std::unique_lock lock(mutex_);
    SharedState& s = shared_;
    s.closed = true;
    if (s.phase == Phase::Idle) return;
    // The user's keys typed during the run are typed now rather than lost; then the grab ends.
    s.phase = Phase::Replaying;
    s.open_runs = 0;
    wake();
    changed_.wait_for(lock, std::chrono::milliseconds(300), [&] { return s.phase == Phase::Idle; });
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
    grab_.xi_opcode = xi->major_opcode;

    // New keyboards plugged in during a hold are grabbed too.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(c, result.display->root, 1, &mask.head);

    if (std::optional<ModifierMap> modifiers = ModifierMap::load(c)) grab_.modifiers = std::move(*modifiers);
    {
        std::lock_guard lock(mutex_);
        shared_.id_base = xcb_get_setup(c)->resource_id_base;
    }
    grab_.display = std::move(result.display);
    return true;
}

void KeyHold::grab_device(std::uint16_t device) {
    xcb_connection_t* c = grab_.connection();
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    auto cookie = xcb_input_xi_grab_device(c, grab_.display->root, XCB_CURRENT_TIME, XCB_NONE, device,
                                           XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                           0, 1, &mask);
    XcbPtr<xcb_input_xi_grab_device_reply_t> reply(xcb_input_xi_grab_device_reply(c, cookie, nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS &&
        std::find(grab_.grabbed.begin(), grab_.grabbed.end(), device) == grab_.grabbed.end()) {
        grab_.grabbed.push_back(device);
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
    const bool fresh = grab_.grabbed.empty();
    const std::vector<std::uint16_t> devices = fresh ? physical_keyboards(grab_.connection()) : grab_.grabbed;
    {
        // Counted before the requests go out: the listener may see them at once.
        std::lock_guard lock(mutex_);
        shared_.markers_expected = static_cast<int>(devices.size());
        if (devices.empty() || !wait_for_recording_listens(1, std::chrono::milliseconds(0))) {
            shared_.early_open = false;
        }
    }
    // Grabbing a keyboard we hold again changes nothing but marks the start in the recorded stream.
    for (std::uint16_t device : devices) grab_device(device);
    if (fresh && !grab_.grabbed.empty()) release_stale_master_keys();
    std::lock_guard lock(mutex_);
    shared_.grab_done = true;
    shared_.grab_ok = !grab_.grabbed.empty();
    if (shared_.markers_seen >= shared_.markers_expected) shared_.early_open = false;
    changed_.notify_all();
}

void KeyHold::release_stale_master_keys() {
    xcb_connection_t* c = grab_.connection();
    XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) return;
    std::vector<std::uint8_t> stale;
    for (std::uint8_t keycode : keys_down(*keymap)) {
        if (grab_.pressed_again.count(keycode) != 0) continue;
        stale.push_back(keycode);
        grab_.user_down.insert(keycode);
        if (grab_.modifiers.is_modifier(keycode)) grab_.carried.insert(keycode);
    }
    release_on_master(c, stale);
    wait_for_server(c);
}

void KeyHold::fake(std::uint8_t type, std::uint8_t keycode) {
    xcb_test_fake_input(grab_.connection(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void KeyHold::type_again(const RawKey& key) {
    if (key.press) {
        for (std::uint8_t modifier : grab_.carried) {
            if ((grab_.modifiers.bits_of(modifier) & key.modifiers) != 0 && grab_.pressed_again.insert(modifier).second) {
                fake(XCB_KEY_PRESS, modifier);
            }
        }
        fake(XCB_KEY_PRESS, key.keycode);
        grab_.pressed_again.insert(key.keycode);
        return;
    }
    grab_.carried.erase(key.keycode);
    // A key pressed before the grab was released on the master already.
    if (grab_.pressed_again.erase(key.keycode) != 0) fake(XCB_KEY_RELEASE, key.keycode);
}

void KeyHold::replay_queue() {
    for (;;) {
        RawKey key;
        {
            std::lock_guard lock(mutex_);
            if (shared_.phase != Phase::Replaying || shared_.queue.empty()) break;
            key = shared_.queue.front();
            shared_.queue.pop_front();
        }
        type_again(key);
    }
    xcb_flush(grab_.connection());
}

void KeyHold::finish() {
    xcb_connection_t* c = grab_.connection();
    for (std::uint8_t keycode : grab_.pressed_again) fake(XCB_KEY_RELEASE, keycode);
    grab_.pressed_again.clear();
    grab_.carried.clear();
    for (std::uint16_t device : grab_.grabbed) xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, device);
    grab_.grabbed.clear();
    // Keys that came to the grab just before it ended are here by now: typed too, not lost.
    wait_for_server(c);
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle_event(event.get());
    std::deque<RawKey> late;
    {
        std::lock_guard lock(mutex_);
        late.swap(shared_.queue);
    }
    for (const RawKey& key : late) {
        if (key.press) {
            fake(XCB_KEY_PRESS, key.keycode);
            fake(XCB_KEY_RELEASE, key.keycode);
        }
    }
    wait_for_server(c);
    grab_.user_down.clear();
}

void KeyHold::handle_event(xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != grab_.xi_opcode) return;
    if (generic->event_type == XCB_INPUT_KEY_PRESS || generic->event_type == XCB_INPUT_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_input_key_press_event_t*>(event);
        const RawKey raw{generic->event_type == XCB_INPUT_KEY_PRESS, static_cast<std::uint8_t>(key->detail),
                         static_cast<std::uint16_t>(key->mods.base | key->mods.latched)};
        if (raw.press) {
            grab_.user_down.insert(raw.keycode);
        } else {
            grab_.user_down.erase(raw.keycode);
        }
        std::lock_guard lock(mutex_);
        shared_.queue.push_back(raw);
        return;
    }
    if (generic->event_type == XCB_INPUT_HIERARCHY && !grab_.grabbed.empty()) {
        auto* hierarchy = reinterpret_cast<xcb_input_hierarchy_event_t*>(event);
        constexpr std::uint32_t added = XCB_INPUT_HIERARCHY_MASK_SLAVE_ADDED | XCB_INPUT_HIERARCHY_MASK_DEVICE_ENABLED;
        if ((hierarchy->flags & added) == 0) return;
        for (std::uint16_t device : physical_keyboards(grab_.connection())) {
            if (std::find(grab_.grabbed.begin(), grab_.grabbed.end(), device) == grab_.grabbed.end()) {
                grab_device(device);
            }
        }
    }
}

// Connected when a hold is asked for; without a display every start reports at once that it
// cannot hold.
void KeyHold::connect_if_wanted() {
    if (grab_.display) return;
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = shared_.phase == Phase::Holding;
    }
    if (wanted && !connect()) grab_.display.reset();
    if (grab_.display) return;
    std::lock_guard lock(mutex_);
    if (shared_.phase == Phase::Idle) return;
    shared_.grab_done = true;
    shared_.early_open = false;
    changed_.notify_all();
    if (shared_.phase == Phase::Replaying) shared_.phase = Phase::Idle;
}

void KeyHold::serve_display() {
    bool grab_wanted = false;
    {
        std::lock_guard lock(mutex_);
        grab_wanted = shared_.phase == Phase::Holding && !shared_.grab_done;
    }
    if (grab_wanted) grab_keyboards();
    xcb_connection_t* c = grab_.connection();
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle_event(event.get());

    bool overdue = false;
    bool replaying = false;
    {
        std::lock_guard lock(mutex_);
        SharedState& s = shared_;
        // The run stopped renewing, or reached its ceiling: the user's keys are let out now. A
        // key the user keeps down past the deadline no longer keeps the grab either.
        overdue = s.phase != Phase::Idle && Clock::now() >= s.deadline();
        if (overdue && s.phase == Phase::Holding) {
            s.phase = Phase::Replaying;
            s.open_runs = 0;
            s.early_open = false;
            s.grab_done = true;
            changed_.notify_all();
        }
        replaying = s.phase == Phase::Replaying;
    }
    if (!replaying) return;
    replay_queue();
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        done = shared_.phase == Phase::Replaying && shared_.queue.empty() && (grab_.user_down.empty() || overdue);
    }
    if (!done) return;
    finish();
    std::lock_guard lock(mutex_);
    if (shared_.phase == Phase::Replaying && shared_.queue.empty()) {
        shared_.phase = Phase::Idle;
        changed_.notify_all();
    }
}

// The server is gone: its grabs went with it, and so did the keys held there.
void KeyHold::drop_display() {
    grab_.display.reset();
    grab_.grabbed.clear();
    grab_.user_down.clear();
    grab_.carried.clear();
    grab_.pressed_again.clear();
    std::lock_guard lock(mutex_);
    shared_.queue.clear();
    shared_.phase = Phase::Idle;
    shared_.grab_done = true;
    shared_.early_open = false;
    changed_.notify_all();
}

// Sleeps until a wake, an event of the display, or the hold's deadline.
void KeyHold::wait_for_work() {
    int timeout_ms = -1;
    {
        std::lock_guard lock(mutex_);
        if (shared_.phase != Phase::Idle) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(shared_.deadline() - Clock::now()).count();
            timeout_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, max_key_hold_ms));
        }
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {grab_.display ? xcb_get_file_descriptor(grab_.connection()) : -1, POLLIN, 0}};
    poll(fds, grab_.display ? 2 : 1, timeout_ms);
    std::uint64_t drained = 0;
    (void)!read(wake_fd_, &drained, sizeof drained);
}

void KeyHold::run() {
    for (;;) {
        connect_if_wanted();
        if (grab_.display) {
            serve_display();
            if (xcb_connection_has_error(grab_.connection()) != 0) {
                drop_display();
                continue;
            }
        }
        wait_for_work();
    }
}

}  // namespace

bool keep_as_early(const RawKey* raw, const InputEvent& event) { return key_hold.get().keep_as_early(raw, event); }

void grab_request_recorded(std::uint32_t client_id_base) { key_hold.get().grab_request_recorded(client_id_base); }

}  // namespace x11

void begin_key_hold() { x11::key_hold.get().begin(); }

KeyHoldStart await_key_hold(bool run_types) { return x11::key_hold.get().await(run_types); }

void renew_key_hold(std::uint32_t next_step_ms) { x11::key_hold.get().renew(next_step_ms); }

void end_key_hold() { x11::key_hold.get().end(); }

void end_key_holds_for_good() {
    if (x11::KeyHold* hold = x11::key_hold.if_made()) hold->end_at_exit();
}

}  // namespace vantrel::platform
