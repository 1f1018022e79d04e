#pragma once
// Runs listen on a thread of its own and keeps every event it delivers. The thread ends when the
// test's X server goes away (listen then returns), so stop the server before this is destroyed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/x11/detail/listen_status.h"

namespace vantrel::test {

class ListenLog {
public:
    ~ListenLog() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Starts listening and waits until the server records for it.
    bool start(std::size_t recording_before = 0) {
        thread_ = std::thread([this] {
            std::optional<platform::ListenError> failure = platform::listen([this](platform::InputEvent event) {
                std::lock_guard lock(mutex_);
                events_.push_back(std::move(event));
                changed_.notify_all();
            });
            std::lock_guard lock(mutex_);
            ended_ = true;
            failure_ = std::move(failure);
            changed_.notify_all();
        });
        return platform::x11::wait_for_recording_listens(recording_before + 1, std::chrono::seconds(10));
    }

    // Waits until an event satisfies `wanted`; gives every event delivered before it and clears
    // the log up to and including that event.
    std::optional<std::vector<platform::InputEvent>> take_until(
        const std::function<bool(const platform::InputEvent&)>& wanted,
        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        std::optional<std::vector<platform::InputEvent>> before;
        changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = 0; i < events_.size(); ++i) {
                if (wanted(events_[i])) {
                    before.emplace(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(i));
                    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    return true;
                }
            }
            return false;
        });
        return before;
    }

    // Waits for listen to return (after the server was stopped) and gives its failure.
    std::optional<platform::ListenError> wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return ended_; });
        EXPECT_TRUE(ended_) << "listen did not return";
        return failure_;
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::InputEvent> events_;
    bool ended_ = false;
    std::optional<platform::ListenError> failure_;
};

}  // namespace vantrel::test
