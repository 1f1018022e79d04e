#include "shell/storage_space.h"

#include <sys/statvfs.h>

#include <mutex>

namespace vantrel::shell {
namespace {

constexpr std::uintmax_t kLogPages = std::uintmax_t{1} << 20;

struct StorageInUse {
    std::mutex lock;
    bool set = false;
    StorageFolder storage;
};

StorageInUse& in_use() {
    static auto* value = new StorageInUse();
    return *value;
}

}  // namespace

std::uintmax_t room_for_write(std::uintmax_t push_bytes) { return 2 * 2 * 2 * push_bytes + kLogPages; }

bool has_room(const std::string& folder, std::uintmax_t bytes) {
    struct statvfs facts {};
    if (statvfs(folder.c_str(), &facts) != 0) return false;
    const std::uintmax_t free_bytes = static_cast<std::uintmax_t>(facts.f_bavail) * facts.f_frsize;
    return free_bytes >= bytes;
}

void set_storage_in_use(const StorageFolder& storage) {
    std::lock_guard guard(in_use().lock);
    in_use().set = true;
    in_use().storage = storage;
}

StorageFolder storage_in_use() {
    std::lock_guard guard(in_use().lock);
    return in_use().set ? in_use().storage : StorageFolder{"", false};
}

bool stored_write_lasts(std::uintmax_t push_bytes) {
    const StorageFolder storage = storage_in_use();
    return storage.lasting && !storage.path.empty() && has_room(storage.path, room_for_write(push_bytes));
}

}  // namespace vantrel::shell
