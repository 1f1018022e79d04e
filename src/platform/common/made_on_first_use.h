#pragma once
// An object made on first use and never destroyed: threads may still use it while the program
// ends. Those that must not make it (the program's end, a hook asking whether a hold exists) ask
// whether it was made.
#include <atomic>
#include <mutex>

namespace vantrel::platform {

template <typename T>
class MadeOnFirstUse {
public:
    T& get() {
        std::call_once(once_, [this] { made_.store(new T); });
        return *made_.load();
    }

    // Null until get() has made it.
    T* if_made() const { return made_.load(); }

private:
    std::once_flag once_;
    std::atomic<T*> made_{nullptr};
};

}  // namespace vantrel::platform
