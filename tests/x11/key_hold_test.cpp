// The key hold's own bounds, with the user typing as the server's keyboard: a hold whose run stops
// renewing it ends key_hold_grace_ms after the renewed step, and one renewed on and on ends at its
// ceiling, max_key_hold_ms after the run awaited it. Either way the held key comes out and nothing
// is left down or grabbed.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/key_hold.h"
#include "platform/keyboard.h"
#include "platform/x11/detail/listen_status.h"
#include "private_display.h"
#include "typing_cases.h"
#include "typist.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace vk = platform::vk;

class KeyHoldBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
        typist_ = Typist::connect();
        ASSERT_TRUE(typist_);
        // A hold begun on Space, as the engine begins one on a match.
        listener_ = std::thread([this] {
            platform::listen([this](platform::InputEvent event) {
                if (event.kind != platform::EventKind::KeyPress) return;
                if (event.key == vk::Space) platform::begin_key_hold();
                std::lock_guard lock(mutex_);
                if (event.key == vk::Space) began_ = true;
                if (event.key == 'Q') q_at_ = Clock::now();
                changed_.notify_all();
            });
        });
        ASSERT_TRUE(platform::x11::wait_for_recording_listens(1, 10s));
    }

    void TearDown() override {
        // The server's end ends the listen.
        if (server_) server_->stop();
        if (listener_.joinable()) listener_.join();
    }

    // Taps Space and awaits the hold it began.
    void begin_and_await() {
        ASSERT_TRUE(typist_->tap(XKB_KEY_space));
        {
            std::unique_lock lock(mutex_);
            ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return began_; }));
        }
        ASSERT_TRUE(platform::await_key_hold(true).holding);
    }

    // When the held Q reached the callback, waiting up to `limit`.
    std::optional<Clock::time_point> q_seen(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return q_at_.has_value(); });
        return q_at_;
    }

    void expect_nothing_left() {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(no_key_is_down());
        EXPECT_TRUE(keyboard_is_free());
    }

    std::optional<XvfbServer> server_;
    std::optional<Typist> typist_;
    std::thread listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool began_ = false;
    std::optional<Clock::time_point> q_at_;
};

TEST_F(KeyHoldBounds, AHoldWhoseRunStopsRenewingEndsAfterTheStepAndTheGrace) {
    ASSERT_NO_FATAL_FAILURE(begin_and_await());
    const Clock::time_point renewed = Clock::now();
    platform::renew_key_hold(300);
    ASSERT_TRUE(typist_->tap(XKB_KEY_q));
    const std::optional<Clock::time_point> q = q_seen(std::chrono::milliseconds(platform::max_key_hold_ms + 5000));
    ASSERT_TRUE(q) << "the held key never came out";
    EXPECT_GE(*q - renewed, std::chrono::milliseconds(300 + platform::key_hold_grace_ms));
    EXPECT_LT(*q - renewed, std::chrono::milliseconds(platform::max_key_hold_ms)) << "held to the ceiling";
    expect_nothing_left();
}

TEST_F(KeyHoldBounds, AHoldRenewedOnAndOnEndsAtItsCeiling) {
    ASSERT_NO_FATAL_FAILURE(begin_and_await());
    const Clock::time_point awaited = Clock::now();
    ASSERT_TRUE(typist_->tap(XKB_KEY_q));
    std::optional<Clock::time_point> q;
    while (!(q = q_seen(50ms)) && Clock::now() - awaited < std::chrono::milliseconds(platform::max_key_hold_ms + 5000)) {
        platform::renew_key_hold(100);
    }
    ASSERT_TRUE(q) << "the held key never came out";
    EXPECT_GE(*q - awaited, std::chrono::milliseconds(platform::max_key_hold_ms));
    expect_nothing_left();
}

}  // namespace
}  // namespace vantrel::test
