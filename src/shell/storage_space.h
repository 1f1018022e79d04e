#pragma once
// Room for the page's next write while the program runs. The web view writes the page's local
// storage on its own schedule and reports nothing when the disk is full: the page would say
// "saved" for a change that never reaches the disk. So the free space is looked at when the page
// pushes what it has just stored.
#include <cstdint>
#include <string>

#include "shell/storage_folder.h"

namespace vantrel::shell {

// The room the page's write of its tree asks of the storage's file system, from the size of the
// push that follows it (`push_bytes` of JSON text): the stored tree holds names and descriptions
// beside the push's texts (up to twice as much), kept as UTF-16, once in the database's log and
// once in the database, and room for the log's own pages.
std::uintmax_t room_for_write(std::uintmax_t push_bytes);

// Whether the file system that holds `folder` has `bytes` free for this user.
bool has_room(const std::string& folder, std::uintmax_t bytes);

// The storage the web view was given; set once, when the web context is made.
void set_storage_in_use(const StorageFolder& storage);
StorageFolder storage_in_use();

// Whether the write before a push of `push_bytes` can last in the storage in use.
bool stored_write_lasts(std::uintmax_t push_bytes);

}  // namespace vantrel::shell
