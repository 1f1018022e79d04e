#include "shell/storage_check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "temp_folder.h"

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A database as the web view keeps it: the library under one key, and `filler` rows of 2 KB
// after it so that the file spans many pages.
fs::path make_database(const fs::path& storage, int filler) {
    const fs::path folder = storage / "localstorage";
    fs::create_directories(folder);
    const fs::path file = folder / "vantrel_localhost_0.localstorage";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);"
        "INSERT INTO ItemTable VALUES ('vt_snippets_db', CAST('[{\"name\":\"mine\"}]' AS BLOB));";
    for (int i = 0; i < filler; ++i)
        sql += "INSERT INTO ItemTable VALUES ('filler" + std::to_string(i) + "', randomblob(2048));";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return file;
}

std::optional<std::string> stored_value(const fs::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM ItemTable WHERE key = ?", -1, &select, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(select) == SQLITE_ROW)
                value.emplace(static_cast<const char*>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
            sqlite3_finalize(select);
        }
    }
    sqlite3_close(db);
    return value;
}

TEST(StorageCheck, ASoundDatabaseIsLeftAsItIs) {
    TempFolder temp;
    const fs::path file = make_database(temp.path, 50);
    const std::string before = read_bytes(file);
    EXPECT_FALSE(keep_damaged_storage_aside(temp.path.string()));
    EXPECT_EQ(read_bytes(file), before);
    write_bytes(file, "");  // the web view's own empty file
    EXPECT_FALSE(keep_damaged_storage_aside(temp.path.string()));
    EXPECT_FALSE(keep_damaged_storage_aside((temp.path / "missing").string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), {}), 1) << "nothing moved aside";
}

struct Damage {
    const char* name;
    std::function<std::string(std::string)> apply;
    bool library_recovered;
};

TEST(StorageCheck, ADamagedDatabaseIsKeptAsideWholeAndWhatReadsIsRecovered) {
    const Damage damages[] = {
        {"random bytes",
         [](std::string bytes) {
             std::mt19937 random(7);
             for (char& c : bytes) c = static_cast<char>(random());
             return bytes;
         },
         false},
        {"cut in half", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }, true},
        {"head zeroed", [](std::string bytes) { return bytes.replace(0, 100, 100, '\0'); }, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempFolder temp;
        const fs::path file = make_database(temp.path, 200);
        const std::string damaged = damage.apply(read_bytes(file));
        write_bytes(file, damaged);
        write_bytes(fs::path(file) += "-wal", "log");

        const std::optional<KeptAside> kept = keep_damaged_storage_aside(temp.path.string());
        ASSERT_TRUE(kept);
        EXPECT_EQ(read_bytes(kept->path), damaged);
        EXPECT_EQ(fs::path(kept->path).filename(), file.filename());
        EXPECT_TRUE(fs::path(kept->path).parent_path().filename().string().starts_with("damaged-storage-"));
        EXPECT_EQ(read_bytes(fs::path(kept->path) += "-wal"), "log") << "its journal goes with it";
        EXPECT_FALSE(fs::exists(fs::path(file) += "-wal"));
        EXPECT_EQ(kept->recovered, damage.library_recovered);
        if (damage.library_recovered) {
            EXPECT_EQ(stored_value(file, "vt_snippets_db"), "[{\"name\":\"mine\"}]");
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        // What was recovered is sound: the next start leaves it alone.
        EXPECT_FALSE(keep_damaged_storage_aside(temp.path.string()));
    }
}

// A second damage on the same day never lands on the first one's copy.
TEST(StorageCheck, EachDamagedCopyGetsAFolderOfItsOwn) {
    TempFolder temp;
    const fs::path file = make_database(temp.path, 0);
    write_bytes(file, "first damage, not a database at all");
    const auto first = keep_damaged_storage_aside(temp.path.string());
    write_bytes(file, "second damage, not a database either");
    const auto second = keep_damaged_storage_aside(temp.path.string());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(read_bytes(first->path), "first damage, not a database at all");
    EXPECT_EQ(read_bytes(second->path), "second damage, not a database either");
}

}  // namespace
}  // namespace vantrel::shell
