#include "process_scan.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace vantrel::test {
namespace {

bool environment_holds(const std::filesystem::path& process, const std::string& entry) {
    // A process that has ended or may not be read gives an empty text here, and so counts as not
    // holding the entry.
    std::ifstream in(process / "environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at < all.size();) {
        // Entries end with a zero byte and are compared whole, so "HOME=/tmp/a" does not match
        // "HOME=/tmp/ab".
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        if (all.compare(at, end - at, entry) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool any_process_has(const std::string& entry) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = item.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        if (environment_holds(item.path(), entry)) return true;
    }
    return false;
}

}  // namespace

bool wait_until_no_process_has(const std::string& entry, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (any_process_has(entry)) {
        // Checked after a scan, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void remove_home_when_unused(const std::string& home) {
    wait_until_no_process_has("HOME=" + home, std::chrono::seconds(15));
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(home, error);
        if (!error) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace vantrel::test
