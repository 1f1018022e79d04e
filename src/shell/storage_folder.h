#pragma once
// Where the web view keeps the page's local storage. WebKit treats a storage file it cannot
// open as empty, and deletes an empty one when the program ends: given a full or read-only
// folder it drops the user's library from disk, while the page's writes still look saved. So
// the folder is tried before WebKit gets it, and an unwritable one is never handed over.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shell {

struct StorageFolder {
    std::string path;     // the folder for WebKit; empty: nothing can be kept on disk at all
    bool lasting = true;  // false: what the page writes does not reach the user's folder
};

// The program's data folder, which holds the library: `identifier` under the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share). One place for the single-copy claim and the web
// view's storage.
std::string user_data_folder(std::string_view identifier);

// The free space a start asks of the data folder beyond what its storage already takes: room
// for the storage file to grow to the web view's quota, with its journal.
inline constexpr std::uintmax_t storage_headroom = std::uintmax_t{4} << 20;

// `data_dir` itself when it can be made and takes a write of its present size plus the
// headroom. Otherwise a private copy of it under the first of `scratch_bases` that takes one,
// so the stored library still loads while the user's files stay as they were; `lasting` is
// false then.
StorageFolder choose_storage_folder(const std::string& data_dir, const std::vector<std::string>& scratch_bases);

}  // namespace vantrel::shell
