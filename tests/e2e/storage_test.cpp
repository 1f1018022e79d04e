// The user's library on disk under harm: a second copy of the program on another display, a
// damaged storage database at start, a disk that fills while the program runs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "child_process.h"
#include "page_elements.h"
#include "process_scan.h"
#include "program_environment.h"
#include "program_output.h"
#include "webdriver_client.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The web view keeps each value as UTF-16 (little-endian) text.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// The library: three snippets, first in the table, then 200 rows of 2 KB, as a page keeps
// other things beside it, so that the file spans many pages.
const std::string stored_tree =
    R"([{"id":"a","type":"snippet","name":"/kept","description":"","content":"one"},)"
    R"({"id":"b","type":"snippet","name":"/also","description":"","content":"two"},)"
    R"({"id":"c","type":"snippet","name":"/third","description":"","content":"three"}])";

fs::path write_storage(const fs::path& data_folder) {
    const fs::path folder = data_folder / "localstorage";
    fs::create_directories(folder);
    const fs::path file = folder / "vantrel_localhost_0.localstorage";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE,"
                           " value BLOB NOT NULL ON CONFLICT FAIL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ItemTable VALUES (?, ?)", -1, &insert, nullptr);
    auto put = [&](const std::string& key, const std::string& value) {
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    };
    put("vt_snippets_db", utf16(stored_tree));
    for (int i = 0; i < 200; ++i) put("note" + std::to_string(i), utf16(std::string(1024, 'a' + i % 26)));
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return file;
}

// A second X session (or a remote one) of the same user: one home, two displays.
TEST(OneCopyPerLibrary, ASecondStartOnAnotherDisplaySaysWhereTheFirstRunsAndEnds) {
    std::string error;
    auto first_display = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    ASSERT_TRUE(first_display) << error;
    auto second_display = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    ASSERT_TRUE(second_display) << error;
    const std::string home = make_temporary_home();
    ASSERT_FALSE(home.empty());
    {
        ChildOptions options;
        options.environment = program_environment(first_display->display(), home);
        options.pipe_stdout = true;
        auto first = ChildProcess::spawn({VANTREL_PROGRAM}, options);
        ASSERT_TRUE(first);
        XConnection first_x(first_display->display());
        ASSERT_TRUE(first_x.wait_for_window("Vantrel", 20s)) << "the first copy opened no window";

        ChildOptions second_options;
        second_options.environment = program_environment(second_display->display(), home);
        second_options.pipe_stdout = true;
        auto second = ChildProcess::spawn({"/bin/sh", "-c", "exec \"$0\" 2>&1", VANTREL_PROGRAM}, second_options);
        ASSERT_TRUE(second);
        const std::optional<std::string> said = second->read_all(30s);
        ASSERT_TRUE(said);
        const std::optional<int> status = second->wait(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_NE(said->find("em outro lugar: tela " + first_display->display() + " do computador "), std::string::npos)
            << *said;
        EXPECT_NE(said->find(fs::path(home) / "data" / "com.quorbin.vantrel"), std::string::npos) << *said;
        XConnection second_x(second_display->display());
        EXPECT_FALSE(second_x.wait_for_window("Vantrel", 300ms)) << "the second copy opened a window";
        EXPECT_FALSE(first->wait(0ms)) << "the first copy ended";
        first->stop();
    }
    remove_home_when_unused(home);
}

struct Damage {
    const char* name;
    std::function<std::string(std::string)> apply;
    bool recovered;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedStorage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStorage, IsKeptAsideWholeAndThePageIsTold) {
    const Damage& damage = GetParam();
    std::string error;
    auto xvfb = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    ASSERT_TRUE(xvfb) << error;
    const std::string home = make_temporary_home();
    ASSERT_FALSE(home.empty());
    const fs::path data = fs::path(home) / "data" / "com.quorbin.vantrel";
    const fs::path database = write_storage(data);
    const std::string damaged = damage.apply(read_bytes(database));
    write_bytes(database, damaged);

    {
        auto session = WebDriverSession::start(VANTREL_PROGRAM, program_environment(xvfb->display(), home), &error);
        ASSERT_TRUE(session) << error;
        // What the page starts from: the recovered library, or the default tree.
        std::string output;
        const auto missing = wait_for_lines(
            session->driver(), {damage.recovered ? "Snippets atualizados no lado nativo. Total: 3" : "Snippets atualizados no lado nativo. Total: "},
            30s, &output);
        EXPECT_TRUE(missing.empty()) << output;
        const auto seen = session->execute_async(R"js(
            const done = arguments[arguments.length - 1];
            const kept = globalThis.vantrelStorageKeptAside;
            const before = kept && kept.path;
            try { kept.path = 'elsewhere'; } catch (e) {}
            done({ kept: kept === undefined ? null : { path: kept.path, recovered: kept.recovered },
                   unchanged: kept !== undefined && kept.path === before });
        )js", &error);
        ASSERT_TRUE(seen) << error;
        ASSERT_TRUE((*seen)["kept"].is_object()) << seen->dump();
        EXPECT_EQ((*seen)["kept"]["recovered"], damage.recovered);
        EXPECT_TRUE((*seen)["unchanged"]);
        const fs::path kept_path = (*seen)["kept"]["path"].get<std::string>();
        EXPECT_EQ(read_bytes(kept_path), damaged) << "kept byte for byte";
        EXPECT_TRUE(kept_path.parent_path().parent_path() == data) << kept_path;
    }
    remove_home_when_unused(home);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedStorage,
    ::testing::Values(Damage{"RandomBytes",
                             [](std::string bytes) {
                                 std::mt19937 random(11);
                                 for (char& c : bytes) c = static_cast<char>(random());
                                 return bytes;
                             },
                             false},
                      Damage{"CutInHalf", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }, true},
                      Damage{"HeadZeroed", [](std::string bytes) { return bytes.replace(0, 100, 100, '\0'); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A push of the tree as the page makes it after each save, and the storage event it gets first.
const char* push_and_listen = R"js(
    const done = arguments[arguments.length - 1];
    const ready = () => document.readyState === 'complete' ? Promise.resolve()
      : new Promise(r => window.addEventListener('load', r, { once: true }));
    ready().then(async () => {
      const seen = [];
      const listen = (event) => seen.push(event.detail);
      window.addEventListener('vantrel-storage', listen);
      const answer = await vantrelInvoke('update_snippets_state', { snippets: { '/a': 'x' } });
      const before = seen.slice();
      window.removeEventListener('vantrel-storage', listen);
      done({ answer, before });
    }).catch(e => done({ failed: String(e) }));
)js";

// What the page shows after a save: its status line and its notice.
const char* page_report = R"js(
    const done = arguments[arguments.length - 1];
    const notice = document.getElementById('page-notice');
    done({ status: document.getElementById('save-status').textContent,
           notice: notice.classList.contains('hidden') ? '' : document.getElementById('page-notice-lines').textContent });
)js";

bool all_are(const Json& verdicts, bool value) {
    return verdicts.is_array() && std::all_of(verdicts.begin(), verdicts.end(), [&](const Json& v) { return v == value; });
}

// Fills the file system under `folder` until it takes no more.
void fill(const fs::path& folder) {
    std::ofstream out(folder / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
}

// Unmounts however the test ends, once the program has left the folder.
struct Mounted {
    fs::path folder;
    ~Mounted() {
        wait_until_no_process_has("XDG_DATA_HOME=" + folder.string(), 15s);
        umount2(folder.c_str(), MNT_DETACH);
    }
};

TEST(FillingDisk, ThePushAfterTheDiskFilledSaysTheWriteDoesNotLast) {
    std::string error;
    auto xvfb = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    ASSERT_TRUE(xvfb) << error;
    const std::string home = make_temporary_home();
    ASSERT_FALSE(home.empty());
    const fs::path data = fs::path(home) / "data";
    fs::create_directories(data);
    if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
        const int reason = errno;
        remove_home_when_unused(home);
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(reason);
    }
    {
        const Mounted mounted{data};
        auto session = WebDriverSession::start(VANTREL_PROGRAM, program_environment(xvfb->display(), home), &error);
        ASSERT_TRUE(session) << error;
        std::string output;
        const auto missing =
            wait_for_lines(session->driver(), {"Snippets atualizados no lado nativo. Total: "}, 30s, &output);
        ASSERT_TRUE(missing.empty()) << output;
        // Whether a push's write lasts; a push of the page's own may come in between, and says the same.
        auto lasting = [&] {
            auto seen = session->execute_async(push_and_listen, &error);
            EXPECT_TRUE(seen) << error;
            if (!seen || (*seen)["answer"] != nullptr || !(*seen)["before"].is_array() || (*seen)["before"].empty())
                return Json(seen ? seen->dump() : "no answer");
            Json verdicts = Json::array();
            for (const Json& detail : (*seen)["before"]) verdicts.push_back(detail["lasting"]);
            return verdicts;
        };
        const Json roomy = lasting();
        EXPECT_TRUE(all_are(roomy, true)) << roomy.dump();

        fill(data);
        const Json full = lasting();
        EXPECT_TRUE(all_are(full, false)) << full.dump();

        // A snippet saved in the page now: the page (in English, the environment's language) says
        // it is not stored, and why.
        ASSERT_TRUE(click(*session, "#btn-new", &error)) << error;
        ASSERT_TRUE(type_into(*session, "#snippet-trigger", "/cheio", &error)) << error;
        ASSERT_TRUE(click(*session, "#cmd-date-only", &error)) << error;
        ASSERT_TRUE(click(*session, "#btn-save", &error)) << error;
        Json report;
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            auto seen = session->execute_async(page_report, &error);
            ASSERT_TRUE(seen) << error;
            report = *seen;
            if (!report["status"].get<std::string>().empty()) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(report["status"], "Not stored!") << report.dump();
        EXPECT_NE(report["notice"].get<std::string>().find("The disk is full"), std::string::npos) << report.dump();

        // Room again: the next write lasts.
        fs::remove(data / "filler");
        const Json again = lasting();
        EXPECT_TRUE(all_are(again, true)) << again.dump();
    }
    remove_home_when_unused(home);
}

}  // namespace
}  // namespace vantrel::test
