#include "shell/storage_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

std::uintmax_t size_of_tree(const fs::path& folder) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error)) {
            const auto size = it->file_size(size_error);
            if (!size_error) total += size;
        }
    }
    return total;
}

// Writes and removes a probe file of `bytes` bytes. A folder that is read-only, full or not
// ours fails here instead of in the middle of WebKit's own write.
bool takes_write(const fs::path& folder, std::uintmax_t bytes) {
    const fs::path probe = folder / ".storage-probe";
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (out) {
            const std::vector<char> block(64 * 1024, '\0');
            for (std::uintmax_t left = bytes; out && left > 0;) {
                const auto chunk = static_cast<std::streamsize>(left < block.size() ? left : block.size());
                out.write(block.data(), chunk);
                left -= static_cast<std::uintmax_t>(chunk);
            }
            out.flush();
            written = static_cast<bool>(out);
        }
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return written;
}

// One name per user, made afresh at each start: a copy left by a run that was killed is
// replaced, never piled up.
std::string private_folder_under(const std::string& base) {
    const fs::path folder = fs::path(base) / ("vantrel-storage-copy-" + std::to_string(getuid()));
    std::error_code error;
    fs::remove_all(folder, error);
    if (error || !fs::create_directory(folder, error) || error) return {};
    fs::permissions(folder, fs::perms::owner_all, error);
    return error ? std::string() : folder.string();
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

}  // namespace

std::string user_data_folder(std::string_view identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const fs::path base = data_home != nullptr && data_home[0] != '\0' ? fs::path(data_home)
                                                                       : fs::path(home_folder()) / ".local" / "share";
    return (base / identifier).string();
}

StorageFolder choose_storage_folder(const std::string& data_dir, const std::vector<std::string>& scratch_bases) {
    std::error_code error;
    fs::create_directories(data_dir, error);
    if (!error && takes_write(data_dir, size_of_tree(data_dir) + storage_headroom)) return {data_dir, true};

    for (const std::string& base : scratch_bases) {
        const std::string copy = private_folder_under(base);
        if (copy.empty()) continue;
        if (fs::exists(data_dir, error))
            fs::copy(data_dir, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (!error) return {copy, false};
        fs::remove_all(copy, error);
    }
    return {"", false};
}

}  // namespace vantrel::shell
