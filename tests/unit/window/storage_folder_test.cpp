#include "shell/storage_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_folder.h"

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StorageFolder, AWritableFolderIsUsedAsItIsAndMadeWhenMissing) {
    TempFolder temp;
    const fs::path data = temp.path / "data" / "app";
    const StorageFolder chosen = choose_storage_folder(data.string(), {(temp.path / "scratch").string()});
    EXPECT_EQ(chosen.path, data.string());
    EXPECT_TRUE(chosen.lasting);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::is_empty(data)) << "the write probe is removed";
}

// A data folder that cannot be written is never handed to the web view: its files are copied
// to a private folder, the first scratch base that takes one, replacing a stale copy.
TEST(StorageFolder, AnUnwritableFolderIsReplacedByAPrivateCopy) {
    TempFolder temp;
    write_file(temp.path / "blocked", "a file where a folder should be");
    const fs::path data = temp.path / "blocked" / "app";
    write_file(temp.path / "not-a-folder", "");
    const fs::path scratch = temp.path / "scratch";
    fs::create_directories(scratch);

    const StorageFolder first =
        choose_storage_folder(data.string(), {(temp.path / "not-a-folder").string(), scratch.string()});
    EXPECT_FALSE(first.lasting);
    ASSERT_FALSE(first.path.empty());
    EXPECT_EQ(fs::path(first.path).parent_path(), scratch);
    EXPECT_EQ(fs::status(first.path).permissions() & fs::perms::all, fs::perms::owner_all);
    write_file(fs::path(first.path) / "left-over", "from a run that was killed");

    const StorageFolder again = choose_storage_folder(data.string(), {scratch.string()});
    EXPECT_EQ(again.path, first.path);
    EXPECT_TRUE(fs::is_empty(again.path));
    EXPECT_EQ(read_file(temp.path / "blocked"), "a file where a folder should be");

    const StorageFolder nowhere = choose_storage_folder(data.string(), {(temp.path / "not-a-folder").string()});
    EXPECT_EQ(nowhere.path, "");
    EXPECT_FALSE(nowhere.lasting);
}

}  // namespace
}  // namespace vantrel::shell
