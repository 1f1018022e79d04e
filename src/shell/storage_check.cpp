#include "shell/storage_check.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};
// The table as the web view makes it, so that it takes the new database as its own.
constexpr const char* kItemTable =
    "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)";

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Database open_database(const fs::path& file, int flags) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    Database owned(db);
    if (result != SQLITE_OK) return nullptr;
    return owned;
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    return Statement(statement);
}

bool intact(sqlite3* db) {
    Statement check = prepare(db, "PRAGMA integrity_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return false;
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return verdict != nullptr && std::string(verdict) == "ok" && sqlite3_step(check.get()) == SQLITE_DONE;
}

using Rows = std::map<std::string, std::string>;

// Reads rows until the first one that does not read, from either end of the table, so that a
// damaged page in the middle costs only the rows on it.
void read_rows(sqlite3* db, const char* sql, Rows& rows) {
    Statement select = prepare(db, sql);
    if (!select) return;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        const void* value = sqlite3_column_blob(select.get(), 1);
        const int size = sqlite3_column_bytes(select.get(), 1);
        if (key == nullptr || sqlite3_column_type(select.get(), 1) == SQLITE_NULL) continue;
        rows.emplace(key, std::string(static_cast<const char*>(value), value != nullptr ? size : 0));
    }
}

Rows readable_rows(sqlite3* db) {
    Rows rows;
    // Lets sqlite open a file shorter than its header says (cut off) and read the pages it has.
    // Only the scratch copy is open: nothing is written.
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    read_rows(db, "SELECT key, value FROM ItemTable ORDER BY rowid", rows);
    read_rows(db, "SELECT key, value FROM ItemTable ORDER BY rowid DESC", rows);
    return rows;
}

bool write_rows(const fs::path& file, const Rows& rows) {
    Database db = open_database(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) return false;
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db.get(), kItemTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    Statement insert = prepare(db.get(), "INSERT INTO ItemTable (key, value) VALUES (?, ?)");
    if (!insert) return false;
    for (const auto& [key, value] : rows) {
        sqlite3_bind_text(insert.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
        sqlite3_reset(insert.get());
    }
    return sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The database and the journal files beside it that exist.
std::vector<fs::path> files_of(const fs::path& database) {
    std::vector<fs::path> files{database};
    std::error_code error;
    for (const char* suffix : kJournalSuffixes) {
        fs::path journal = database;
        journal += suffix;
        if (fs::exists(journal, error)) files.push_back(journal);
    }
    return files;
}

// A copy to look into: opening the database itself could change it (a journal replayed), and a
// damaged file must be kept as it is.
struct Scratch {
    fs::path folder;
    ~Scratch() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};

std::optional<fs::path> copy_to_scratch(const fs::path& database, Scratch& scratch) {
    std::error_code error;
    scratch.folder = fs::temp_directory_path(error) / ("vantrel-storage-check-" + std::to_string(getpid()));
    if (error) return std::nullopt;
    fs::remove_all(scratch.folder, error);
    if (!fs::create_directory(scratch.folder, error)) return std::nullopt;
    for (const fs::path& file : files_of(database)) {
        // The shared-memory index is rebuilt from the log; a stale one only misleads.
        if (file.string().ends_with("-shm")) continue;
        fs::copy_file(file, scratch.folder / file.filename(), error);
        if (error) return std::nullopt;
    }
    return scratch.folder / database.filename();
}

std::string local_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &parts);
    return text;
}

// A new folder for what is moved aside; never one that holds an earlier damaged copy.
std::optional<fs::path> new_aside_folder(const fs::path& storage_folder) {
    const std::string stamp = local_stamp();
    std::error_code error;
    for (int n = 0; n < 100; ++n) {
        const fs::path folder =
            storage_folder / ("damaged-storage-" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n)));
        if (fs::create_directory(folder, error)) return folder;
    }
    return std::nullopt;
}

bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return true;
    fs::copy_file(from, to, error);
    return !error && fs::remove(from, error);
}

std::optional<KeptAside> check_database(const fs::path& database, const fs::path& storage_folder) {
    std::error_code error;
    // The web view's own empty file: nothing to lose.
    if (fs::file_size(database, error) == 0 || error) return std::nullopt;
    Scratch scratch;
    const std::optional<fs::path> copy = copy_to_scratch(database, scratch);
    if (!copy) return std::nullopt;
    Database db = open_database(*copy, SQLITE_OPEN_READWRITE);
    if (db && intact(db.get())) return std::nullopt;
    const Rows rows = db ? readable_rows(db.get()) : Rows{};
    db.reset();

    const std::optional<fs::path> aside = new_aside_folder(storage_folder);
    if (!aside) return std::nullopt;
    for (const fs::path& file : files_of(database)) {
        if (!move_file(file, *aside / file.filename())) return std::nullopt;
    }
    const bool recovered = !rows.empty() && write_rows(database, rows);
    if (!rows.empty() && !recovered) {
        for (const fs::path& file : files_of(database)) fs::remove(file, error);
    }
    return KeptAside{(*aside / database.filename()).string(), recovered};
}

}  // namespace

std::optional<KeptAside> keep_damaged_storage_aside(const std::string& storage_folder) {
    const fs::path folder = fs::path(storage_folder) / "localstorage";
    std::error_code error;
    std::vector<fs::path> databases;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && it->path().extension() == ".localstorage") databases.push_back(it->path());
    }
    std::optional<KeptAside> first;
    for (const fs::path& database : databases) {
        std::optional<KeptAside> kept = check_database(database, storage_folder);
        if (kept && !first) first = std::move(kept);
    }
    return first;
}

}  // namespace vantrel::shell
