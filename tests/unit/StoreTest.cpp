/*
 * Exercises the saved key-value store against real SQLite files in a temporary folder, and also
 * the text dump of a store, the parsing of typed values from text and the choice of the save path
 * from the environment. A typical store test writes through one Store, lets it go out of scope or
 * flushes it, may spoil the file with raw bytes or SQL, and then opens a second Store on the same
 * path to see what the file holds. Values, entry counts and the error lines gathered in the
 * fixture's Log are the evidence. Block scopes matter throughout, because destroying a Store saves
 * its pending changes and closes its file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/SaveFile.hpp"
#include "engine/Store.hpp"

namespace fs = std::filesystem;
using engine::Log;
using engine::LogLevel;
using engine::Store;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// depend on a file being there check that separately or compare against bytes that are not empty.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates what was there. The temporary stream closes at the end of the statement, so the bytes
// can be read back as soon as this returns.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a SQLite file directly, the way another program or a damaged save would look.
void make_database(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // Opening creates a missing file but keeps an existing one, so the same helper also edits a
    // save that a Store has already written and closed.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied before it is freed, and the handle is closed before the result is
    // asserted: a failing ASSERT returns from this function at once and would otherwise leak both.
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << error;
}

// The save layout as the store writes it, for files made by hand below.
const std::string kSaveHeader =
    "CREATE TABLE store(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
    "PRAGMA application_id=1129464403;PRAGMA user_version=1;";

// Returns copies in the log's own order, so back() is the newest error, and the result stays
// usable after the log is cleared or grows. Lines of other levels are dropped, so counts of errors
// are not upset by them.
std::vector<engine::LogLine> errors(const Log& log) {
    std::vector<engine::LogLine> found;
    for (const auto& line : log.lines()) {
        if (line.level == LogLevel::Error) found.push_back(line);
    }
    return found;
}

// Gives each test its own new folder, a save path inside it and a log to inspect. The folder is
// removed whole afterwards, along with the moved-aside files and journals that a test leaves
// beside the save.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "curbside-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/save.db";
        log_.set_stream(nullptr);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Each case of a table starts from an empty folder and an empty log.
    void start_case() {
        // The folder is made again under the same name, so path_ stays valid. Stores from the
        // previous case must be gone by now, which the tables ensure by declaring them inside the
        // loop body.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        log_.clear();
    }

    // A store opened at the test's save path, as the game would open it.
    std::unique_ptr<Store> open_store() {
        // The caller owns the store, and letting go of it saves pending changes. A one-line
        // open_store()->set_int("Coins", 1) therefore writes the file by the end of that
        // statement. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        auto store = std::make_unique<Store>();
        EXPECT_TRUE(store->open(path_, log_));
        return store;
    }

    std::string folder_;
    std::string path_;
    Log log_;
};

TEST(StoreMemory, AbsentKeysAndOtherTypesReadAsZero) {
    struct Case {
        const char* name;
        std::function<void(Store&)> write;
        std::int32_t as_int;
        float as_float;
        std::string as_string;
    };
    // Reading with the wrong getter gives that getter's zero value and converts nothing: the
    // string "12" reads as int 0, not 12. The last two cases show that a key has one type at a
    // time, since the earlier value no longer answers after the replacement.
    const Case cases[] = {
        {"absent", [](Store&) {}, 0, 0.0f, ""},
        {"int", [](Store& s) { s.set_int("k", 7); }, 7, 0.0f, ""},
        {"float", [](Store& s) { s.set_float("k", 2.5f); }, 0, 2.5f, ""},
        {"string", [](Store& s) { s.set_string("k", "12"); }, 0, 0.0f, "12"},
        {"int replaced by string", [](Store& s) { s.set_int("k", 7), s.set_string("k", "x"); }, 0,
         0.0f, "x"},
        {"string replaced by float",
         [](Store& s) { s.set_string("k", "x"), s.set_float("k", -1.0f); }, 0, -1.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        c.write(store);
        EXPECT_EQ(store.get_int("k"), c.as_int);
        EXPECT_EQ(store.get_float("k"), c.as_float);
        EXPECT_EQ(store.get_string("k"), c.as_string);
    }
}

TEST(StoreMemory, KeysAreCaseSensitive) {
    Store store;
    store.set_int("Coins", 1400);
    store.set_int("coins", 5);
    EXPECT_EQ(store.get_int("Coins"), 1400);
    EXPECT_EQ(store.get_int("coins"), 5);
    EXPECT_EQ(store.get_int("COINS"), 0);
    // Deleting has to match case as strictly as reading does: "coins" goes while "Coins" keeps its
    // 1400.
    store.delete_key("coins");
    EXPECT_EQ(store.get_int("Coins"), 1400);
    EXPECT_FALSE(store.has("coins"));
}

TEST(StoreMemory, FlushWithoutDatabaseOnlyCounts) {
    Store store;
    store.set_int("Coins", 3);
    store.flush();
    store.flush();
    // The count covers calls to flush(), whether or not there was a file to write to.
    EXPECT_EQ(store.flush_count(), 2);
    EXPECT_EQ(store.get_int("Coins"), 3);
    EXPECT_TRUE(store.path().empty());
}

TEST_F(StoreTest, FlushedValuesOfEveryTypeSurviveReopening) {
    // The explicit length keeps the zero byte: built from the literal alone, the string would stop
    // at "a" and the test would no longer cover embedded zeros.
    const std::string with_nul("a\0b", 3);
    {
        auto store = open_store();
        store->set_int("min", std::numeric_limits<std::int32_t>::min());
        store->set_int("max", std::numeric_limits<std::int32_t>::max());
        store->set_float("tenth", 0.1f);
        store->set_float("tiny", std::numeric_limits<float>::denorm_min());
        // SQLite turns a NaN bound as a plain double into NULL, so this value shows that the
        // store's own encoding carries it. It is checked with isnan below because NaN never equals
        // itself.
        store->set_float("nan", std::numeric_limits<float>::quiet_NaN());
        store->set_float("inf", -std::numeric_limits<float>::infinity());
        store->set_string("name", "Şoför \"Ali\"\nikinci satır");
        store->set_string("nul", with_nul);
        store->set_string("empty", "");
        // An empty key is a valid key for the store itself, although save_set refuses one.
        store->set_int("", 9);
        store->flush();
        EXPECT_EQ(store->flush_count(), 1);
    }
    auto store = open_store();
    EXPECT_EQ(store->get_int("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->get_int("max"), std::numeric_limits<std::int32_t>::max());
    // Compared exactly, not within a tolerance: a float has to come back with the very value that
    // was written, down to the smallest denormal on the next line.
    EXPECT_EQ(store->get_float("tenth"), 0.1f);
    EXPECT_EQ(store->get_float("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::isnan(store->get_float("nan")));
    EXPECT_EQ(store->get_float("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(store->get_string("name"), "Şoför \"Ali\"\nikinci satır");
    EXPECT_EQ(store->get_string("nul"), with_nul);
    EXPECT_TRUE(store->has("empty"));
    EXPECT_EQ(store->get_int(""), 9);
    EXPECT_EQ(store->entries().size(), 10u);
    EXPECT_TRUE(errors(log_).empty());
}

TEST_F(StoreTest, WritesReachTheFileOnlyWhenFlushed) {
    auto game = open_store();
    game->set_int("Coins", 1400);
    game->set_string("name", "Ali");
    {
        // Looks at the file through a second store while the first is still open with its changes
        // pending. It closes at the end of the block with nothing of its own to save, so it cannot
        // disturb the flush that follows.
        auto other = open_store();
        EXPECT_FALSE(other->has("Coins"));
    }
    game->flush();
    auto other = open_store();
    EXPECT_EQ(other->get_int("Coins"), 1400);
    EXPECT_EQ(other->get_string("name"), "Ali");
}

TEST_F(StoreTest, ReplacingATypeIsSaved) {
    {
        auto store = open_store();
        store->set_int("k", 4);
        // The int is flushed first so that a row for "k" already stands in the file. The second
        // flush then has to replace both its type and its value, not merely insert a new row.
        store->flush();
        store->set_string("k", "four");
        store->flush();
    }
    auto store = open_store();
    EXPECT_EQ(store->get_int("k"), 0);
    EXPECT_EQ(store->get_string("k"), "four");
}

TEST_F(StoreTest, DeletesAreSavedAtTheFlush) {
    {
        auto store = open_store();
        store->set_int("a", 1);
        store->set_int("TotalScores", 2);
        store->set_int("c", 3);
        store->flush();
        store->delete_key("TotalScores");
        // The deletion is still pending here, so another store opened on the file must see the key
        // until the flush below.
        EXPECT_TRUE(open_store()->has("TotalScores"));
        store->flush();
    }
    {
        auto store = open_store();
        EXPECT_EQ(store->entries().size(), 2u);
        EXPECT_FALSE(store->has("TotalScores"));
        store->delete_all();
        store->set_int("FirstRun", 3);
        // The file still holds "a" and "c" although the open store has dropped both and added
        // FirstRun. After the flush only FirstRun is left, which the last block checks.
        EXPECT_EQ(open_store()->entries().size(), 2u);
        store->flush();
    }
    auto store = open_store();
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->get_int("FirstRun"), 3);
}

TEST_F(StoreTest, DeleteAllThenRewriteOfTheSameKeyIsSaved) {
    {
        auto store = open_store();
        store->set_int("Coins", 10);
        store->set_int("Truck0", 3);
        store->flush();
        // Both changes fall in one flush, so their order counts. If the clearing were applied
        // after the write, Coins would be lost; if it were forgotten because Coins was set again,
        // Truck0 would survive in the file.
        store->delete_all();
        store->set_int("Coins", 20);
        store->flush();
    }
    auto store = open_store();
    EXPECT_EQ(store->get_int("Coins"), 20);
    EXPECT_FALSE(store->has("Truck0"));
}

TEST_F(StoreTest, ManyWritesGoInOneFlush) {
    {
        auto store = open_store();
        for (int i = 0; i < 5000; ++i) store->set_int("Star" + std::to_string(i), i);
        store->flush();
        EXPECT_EQ(store->flush_count(), 1);
    }
    auto store = open_store();
    EXPECT_EQ(store->entries().size(), 5000u);
    EXPECT_EQ(store->get_int("Star4999"), 4999);
}

TEST_F(StoreTest, DestroyingTheStoreSavesPendingChanges) {
    {
        auto store = open_store();
        // No flush() here: the end of the block is what saves the value.
        store->set_int("Coins", 77);
    }
    EXPECT_EQ(open_store()->get_int("Coins"), 77);
}

TEST_F(StoreTest, ValuesWrittenBeforeOpenAreLaidOverTheFile) {
    {
        auto store = open_store();
        store->set_int("Coins", 1);
        store->set_int("TotalScores", 5);
        store->set_int("Truck0", 3);
        store->flush();
    }
    {
        Store store;
        // The file holds Coins 1, TotalScores 5 and Truck0 3. Changes made before the open win
        // over it, so the result is Coins 2, no TotalScores, and Truck0 3 from the file. The
        // deletion has to be remembered even though the store held no such key when it was asked
        // for.
        store.set_int("Coins", 2);
        store.delete_key("TotalScores");
        ASSERT_TRUE(store.open(path_, log_));
        EXPECT_EQ(store.get_int("Coins"), 2);
        EXPECT_EQ(store.get_int("Truck0"), 3);
        EXPECT_FALSE(store.has("TotalScores"));
        store.flush();
    }
    auto store = open_store();
    EXPECT_EQ(store->get_int("Coins"), 2);
    EXPECT_FALSE(store->has("TotalScores"));
}

TEST_F(StoreTest, MissingFoldersAreCreated) {
    // Changing path_ is enough, since open_store() reads it on each call. Neither "a" nor "b"
    // exists yet.
    path_ = folder_ + "/a/b/save.db";
    open_store()->set_int("Coins", 1);
    EXPECT_EQ(open_store()->get_int("Coins"), 1);
}

TEST_F(StoreTest, FailedFlushKeepsTheChangesForTheNextOne) {
    auto store = open_store();
    store->set_int("Coins", 5);
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &blocker), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so flushes from
    // the store fail until the rollback.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->flush();
    store->flush();
    // Two failed flushes in a row leave one error line, so a lasting fault does not fill the log.
    EXPECT_EQ(errors(log_).size(), 1u);
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    store->flush();
    // Failed flushes count too: two under the lock and one after it make three. The value reached
    // the file only with the third.
    EXPECT_EQ(store->flush_count(), 3);
    EXPECT_EQ(open_store()->get_int("Coins"), 5);
}

// Overwrites whole pages of a save with garbage, as a failing disk or another program would.
void damage_pages(const std::string& path, int first, int count) {
    // SQLite numbers its pages from 1, hence the first - 1 below: first 2 and count 2 overwrite
    // bytes 4096 to 12287. The size here has to match the page size of the save.
    constexpr std::streamoff kPage = 4096;
    // Opening for both reading and writing keeps the existing content; an output stream alone
    // would truncate the file and leave nothing but the garbage.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((first - 1) * kPage);
    file << std::string(static_cast<std::size_t>(count * kPage), static_cast<char>(0xA5));
}

// A save of a few thousand keys, closed cleanly: its key index and table reach over many pages.
void make_large_save(const std::string& path, Log& log) {
    Store store;
    ASSERT_TRUE(store.open(path, log));
    for (int i = 0; i < 2000; ++i)
        store.set_string("key" + std::to_string(i), std::string(40, 'x'));
    // Makes 2001 entries with the 2000 numbered keys, the base of the counts of 2002 in the tests
    // that add one key of their own. There is no flush: the store's destruction saves them and
    // leaves the clean close that the tests start from.
    store.set_int("Coins", 1400);
}

// The rowid a key's row has, as the key index says.
std::int64_t rowid_of(const std::string& path, const std::string& key) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM store WHERE key = ?", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // Gives -1 when the key is missing or a call above failed. That lies outside the range
    // swap_index_rows accepts, so the failure shows up there.
    const std::int64_t rowid =
        sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rowid;
}

// Swaps the rows that two keys' entries in the key index lead to, on the index's own pages:
// every page and record still reads as sound, so only the whole check can tell.
void swap_index_rows(const std::string& path, const std::string& a, const std::string& b) {
    const std::int64_t rows[] = {rowid_of(path, a), rowid_of(path, b)};
    // Rowids from 128 to 32767 are stored as two bytes.
    for (const auto row : rows) ASSERT_TRUE(row >= 128 && row < 32768) << row;
    // An index entry ends with the key's text followed by the rowid, high byte first: row 1501 is
    // 0x05DD, so "key1500" would be followed by the bytes 05 and DD. Both rowids being two bytes
    // wide lets them change places without altering any length or offset in the page.
    const auto entry = [](const std::string& key, std::int64_t row) {
        return key + static_cast<char>(row >> 8) + static_cast<char>(row & 0xff);
    };
    std::string bytes = read_bytes(path);
    constexpr std::size_t kPage = 4096;
    int swapped = 0;
    // Page 1 is passed over because it starts with the file header, so its first byte is not a
    // page type.
    for (std::size_t page = kPage; page < bytes.size(); page += kPage) {
        if (bytes[page] != 0x0A) continue;  // not a leaf page of an index
        for (int i = 0; i < 2; ++i) {
            const std::string& key = i == 0 ? a : b;
            const std::size_t at = bytes.find(entry(key, rows[i]), page);
            // The search runs on to the end of the file, so a hit beyond this page is ignored here
            // and is taken when the loop reaches the page it lies on, after that page's type has
            // been checked.
            if (at == std::string::npos || at >= page + kPage) continue;
            bytes.replace(at, key.size() + 2, entry(key, rows[1 - i]));
            ++swapped;
        }
    }
    // Checked before anything is written. An entry that sits on an interior page of the index is
    // not found by this loop, and then the test stops here instead of going on with a save that is
    // only half swapped.
    ASSERT_EQ(swapped, 2);
    write_bytes(path, bytes);
}

// A save that goes bad under the game (damaged, removed, replaced): the next save, a flush or
// the game's end, writes every value the game holds to a fresh save at the same path and keeps
// what stood there beside it, never over an earlier one; the game saves on from there.
TEST_F(StoreTest, ASaveThatGoesBadUnderTheGameIsWrittenAfresh) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
        const char* aside;   // the word in the name the spoilt file is kept under; none: nullptr
        const char* logged;  // what the error line says happened
        bool by_closing;     // the save that finds it is the game's end, not a flush
        // The game has saved since it opened the file, so its journal holds those saves (not
        // with the damage: the journal's pages would stand in front of the damaged ones).
        bool saved_before = false;
    };
    // Page 2 is the store table's root, page 3 its key index's.
    const auto damage_table = [](const std::string& p) { damage_pages(p, 2, 2); };
    const Case cases[] = {
        {"table and key index damaged", damage_table, "broken", "is damaged", false},
        {"key index damaged", [](const std::string& p) { damage_pages(p, 3, 1); }, "broken",
         "is damaged", false},
        {"key index leading to the wrong rows",
         [](const std::string& p) { swap_index_rows(p, "key1500", "key1600"); }, "broken",
         "is damaged (its key index", false},
        {"damaged, found at the game's end", damage_table, "broken", "is damaged", true},
        {"damaged, beside what a game left when it died writing a fresh save",
         [&](const std::string& p) {
             // The leftovers use the very names the new fresh save needs, and neither is a
             // database. The store has to get past both, and none may remain at the end.
             damage_table(p);
             write_bytes(p + ".fresh", "half a save");
             write_bytes(p + ".fresh-wal", "its journal");
         },
         "broken", "is damaged", false},
        {"removed", [](const std::string& p) { fs::remove(p); }, nullptr, "was removed", false},
        {"removed after saves", [](const std::string& p) { fs::remove(p); }, nullptr, "was removed",
         false, true},
        {"removed after saves, found at the game's end",
         [](const std::string& p) { fs::remove(p); }, nullptr, "was removed", true, true},
        {"replaced by another file after saves",
         [](const std::string& p) {
             write_bytes(p + ".other", "someone else's file");
             // The rename puts a different file at the path while the store still has the old one
             // open, so its handle goes on working and only a look at the path reveals the change.
             fs::rename(p + ".other", p);
         },
         "replaced", "was replaced", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        make_large_save(path_, log_);
        // The second round spoils the fresh save written in the first, which shows that the store
        // can recover again and that the next moved-aside file gets number 2 and not the first
        // one's name. Closing ends the store, so that way has a single round.
        const int rounds = c.by_closing ? 1 : 2;
        {
            Store store;
            ASSERT_TRUE(store.open(path_, log_));
            // Set once, before anything is spoilt. Where no earlier flush took place, it exists
            // only in memory when the damage is found, and it must still reach the fresh save.
            store.set_int("earned this time", 1);
            for (int round = 1; round <= rounds; ++round) {
                SCOPED_TRACE(round);
                if (c.saved_before) {
                    store.set_int("saved in round " + std::to_string(round), round);
                    ASSERT_TRUE(store.flush());
                }
                c.spoil(path_);
                // Taken before the flush, as the bytes that must later be found under the
                // moved-aside name. For a removed file this is empty, and it is not compared
                // because there is no such name.
                const std::string spoilt = read_bytes(path_);
                store.set_int("Coins", 1400 + round);
                store.set_string("key1500", "round " + std::to_string(round));
                // Leaves the loop with the last changes pending, so the store's destructor is what
                // meets the spoilt file. Its error line is counted after the block.
                if (c.by_closing) break;
                EXPECT_TRUE(store.flush());
                const auto lines = errors(log_);
                ASSERT_EQ(lines.size(), static_cast<std::size_t>(round));
                EXPECT_NE(lines.back().text.find(path_ + " " + c.logged), std::string::npos)
                    << lines.back().text;
                if (c.aside) {
                    const std::string aside = path_ + "." + c.aside + "-" + std::to_string(round);
                    EXPECT_NE(lines.back().text.find(aside), std::string::npos)
                        << lines.back().text;
                    EXPECT_TRUE(read_bytes(aside) == spoilt);
                }
            }
        }
        EXPECT_EQ(errors(log_).size(), static_cast<std::size_t>(rounds));
        EXPECT_FALSE(fs::exists(path_ + ".fresh"));
        auto store = open_store();
        EXPECT_EQ(store->check_on_open(), engine::SaveCheck::Quick);
        EXPECT_EQ(store->get_int("Coins"), 1400 + rounds);
        EXPECT_EQ(store->get_int("earned this time"), 1);
        EXPECT_EQ(store->get_string("key1500"), "round " + std::to_string(rounds));
        // The key whose index entry was swapped with key1500's still has its own value, which
        // shows that the fresh save was written from what the game held and not by looking keys up
        // in the spoilt file.
        EXPECT_EQ(store->get_string("key1600"), std::string(40, 'x'));
        // The 2001 entries of the large save and "earned this time" make 2002; cases with earlier
        // saves add one key a round, so two rounds give 2004. Coins and key1500 only replace
        // existing entries.
        EXPECT_EQ(store->entries().size(), 2002u + (c.saved_before ? rounds : 0));
        EXPECT_EQ(errors(log_).size(), static_cast<std::size_t>(rounds));
    }
}

// A game that stopped while putting a fresh save in place of a bad one leaves it whole at
// save.db.fresh. It is taken when the path holds no readable save, and only when it is whole.
TEST_F(StoreTest, AWholeFreshSaveLeftByAStoppedGameIsTaken) {
    enum class AtPath { Missing, Unreadable, Sound };
    struct Case {
        const char* name;
        AtPath at_path;
        bool fresh_whole;
        std::int32_t coins;  // 2000: from the fresh save, 1400: the path's, 0: a fresh start
    };
    const Case cases[] = {
        {"path missing", AtPath::Missing, true, 2000},
        {"path unreadable", AtPath::Unreadable, true, 2000},
        {"path missing, fresh save not finished", AtPath::Missing, false, 0},
        {"path unreadable, fresh save not finished", AtPath::Unreadable, false, 0},
        {"path readable", AtPath::Sound, true, 1400},
    };
    const std::string fresh = path_ + ".fresh";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        if (c.at_path == AtPath::Sound) open_store()->set_int("Coins", 1400);
        if (c.at_path == AtPath::Unreadable) write_bytes(path_, "not a save");
        {
            Store store;
            // An ordinary store opened on the .fresh name and closed produces the whole file,
            // clean mark included.
            ASSERT_TRUE(store.open(fresh, log_));
            store.set_int("Coins", 2000);
        }
        // Clearing the mark is all that makes the file count as unfinished: its Coins value of
        // 2000 is still there and readable, and must not be used.
        if (!c.fresh_whole) make_database(fresh, "UPDATE session SET clean = 0;");
        log_.clear();

        auto store = open_store();
        EXPECT_EQ(store->get_int("Coins"), c.coins);
        const bool taken = c.coins == 2000;
        // A fresh save that is taken leaves the .fresh name. One that is not taken stays where it
        // is.
        EXPECT_EQ(fs::exists(fresh), !taken);
        const auto lines = errors(log_);
        // One line at most, even when an unreadable file is moved aside and the fresh save is
        // taken in the same open. A missing path with an unfinished fresh save, and a readable
        // path, log no error.
        ASSERT_EQ(lines.size(), c.at_path == AtPath::Unreadable || taken ? 1u : 0u);
        if (!lines.empty()) {
            // The line names the fresh save exactly when it was taken, so a player's log tells a
            // recovered save from a new start.
            EXPECT_EQ(lines[0].text.find(fresh) != std::string::npos, taken) << lines[0].text;
        }
    }
}

// A limit on file sizes stands in for a full disk: writes that would grow a file fail.
class NoRoomOnTheDisk {
  public:
    explicit NoRoomOnTheDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit fails with an error that the store can handle. This comes before the limit is
        // lowered so that no write falls in between.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        // Only the soft limit is lowered. A process without special rights could not raise the
        // hard limit again, and the destructor has to restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order, also when an assertion leaves the scope early. The limit holds for
    // the whole process, so an object of this class should live only around the calls that are
    // meant to fail.
    ~NoRoomOnTheDisk() {
        setrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit before_{};
    sighandler_t old_handler_;
};

// With no room on the disk nothing is reported saved: the flush says it failed, the log says
// so once, and the first flush with room again saves everything; a damaged save is written
// afresh then.
TEST_F(StoreTest, WithoutRoomOnTheDiskNoSaveIsReportedDone) {
    struct Case {
        const char* name;
        bool damaged;
        const char* logged;  // what the one line under the full disk says
    };
    const Case cases[] = {
        {"a sound save", false, "could not save"},
        {"a damaged save", true, "no fresh save could be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        make_large_save(path_, log_);
        {
            Store store;
            ASSERT_TRUE(store.open(path_, log_));
            // The damage comes after the open, so the store finds it while flushing and not while
            // loading.
            if (c.damaged) damage_pages(path_, 2, 2);
            // 200000 bytes cannot fit in a file under the limit of 65536 set below, so the flush
            // is bound to fail.
            store.set_string("name", std::string(200000, 'n'));
            {
                NoRoomOnTheDisk full(64 * 1024);
                EXPECT_FALSE(store.flush());
                EXPECT_FALSE(store.flush());
            }
            const auto lines = errors(log_);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << lines[0].text;
            EXPECT_TRUE(store.flush());
            // Recovering a sound save adds no line. Writing a damaged one afresh is reported as
            // such, which makes the second line.
            EXPECT_EQ(errors(log_).size(), c.damaged ? 2u : 1u);
        }
        auto store = open_store();
        // Compared as a flag: the text itself would fill the report.
        EXPECT_TRUE(store->get_string("name") == std::string(200000, 'n'));
        EXPECT_EQ(store->get_int("Coins"), 1400);
        EXPECT_EQ(store->entries().size(), 2002u);
    }
}

// Every kind of file that is not a readable save must be kept, untouched, beside a fresh one.
TEST_F(StoreTest, UnreadableFilesAreMovedAsideAndTheStoreStartsFresh) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    // Builds a save of many pages from plain SQL, in one transaction because a commit for each of
    // the 2000 rows would be slow. The cases that use it then cut or overwrite the result.
    const auto large_save = [](const std::string& path) {
        std::string sql = kSaveHeader + "BEGIN;";
        for (int i = 0; i < 2000; ++i) {
            sql += "INSERT INTO store VALUES('key" + std::to_string(i) + "', 2, '" +
                   std::string(40, 'x') + "');";
        }
        make_database(path, sql + "COMMIT;");
    };
    const Case cases[] = {
        {"random bytes",
         [](const std::string& p) {
             std::string bytes;
             // A fixed start value gives the same bytes on each run, so a failure can be repeated.
             // The top byte of the state is used because the low bits of such a generator repeat
             // after short cycles.
             std::uint32_t state = 12345;
             for (int i = 0; i < 8192; ++i) {
                 state = state * 1664525u + 1013904223u;
                 bytes += static_cast<char>(state >> 24);
             }
             write_bytes(p, bytes);
         }},
        {"short text", [](const std::string& p) { write_bytes(p, "Coins=1400\n"); }},
        {"foreign database",
         [](const std::string& p) {
             make_database(p,
                           "CREATE TABLE players(id INTEGER, name TEXT);"
                           "INSERT INTO players VALUES(1, 'Ali');");
         }},
        {"foreign table named store",
         [](const std::string& p) {
             make_database(p,
                           "CREATE TABLE store(key TEXT, value TEXT);"
                           "INSERT INTO store VALUES('Coins', '5');");
         }},
        {"newer save format",
         [](const std::string& p) {
             make_database(p, kSaveHeader +
                                  "PRAGMA user_version=2;"
                                  "INSERT INTO store VALUES('Coins', 0, 5);");
         }},
        {"save without its table",
         [](const std::string& p) {
             make_database(p,
                           "CREATE TABLE other(x);PRAGMA application_id=1129464403;"
                           "PRAGMA user_version=1;");
         }},
        {"unknown value type",
         [](const std::string& p) {
             make_database(p, kSaveHeader + "INSERT INTO store VALUES('Coins', 7, 5);");
         }},
        {"int out of range",
         [](const std::string& p) {
             // 4294967296 is 2 to the 32nd power: SQLite's 64-bit integers hold it, but the
             // store's 32-bit ints cannot. The file is refused; the number is not cut down to 0.
             make_database(p, kSaveHeader + "INSERT INTO store VALUES('Coins', 0, 4294967296);");
         }},
        {"value of the wrong storage class",
         [](const std::string& p) {
             // The value is a blob, while rows of type 2 hold text, as in large_save above.
             make_database(p, kSaveHeader + "INSERT INTO store VALUES('name', 2, x'00ff');");
         }},
        {"truncated save",
         [&](const std::string& p) {
             large_save(p);
             const std::string bytes = read_bytes(p);
             write_bytes(p, bytes.substr(0, bytes.size() / 2));
         }},
        {"damaged page",
         [&](const std::string& p) {
             large_save(p);
             std::string bytes = read_bytes(p);
             // With pages of 4096 bytes this range runs from inside page 2 into page 3, and page 1
             // with the file header stays intact. The file still looks like a save until its
             // content is read.
             for (std::size_t i = 5000; i < 9000; ++i) bytes[i] = static_cast<char>(0xA5);
             write_bytes(p, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        c.make(path_);
        const std::string original = read_bytes(path_);
        const std::string aside = path_ + ".broken-1";
        {
            Store store;
            // Written before the open, this must outlive the failed load. It is then the one entry
            // in the store, which also shows that no rows from the refused file were kept.
            store.set_int("written before open", 1);
            EXPECT_TRUE(store.open(path_, log_));
            const auto lines = errors(log_);
            ASSERT_EQ(lines.size(), 1u);
            // The trailing space makes this match the save's own name: the moved-aside name
            // continues with ".broken-1" and would not satisfy it.
            EXPECT_NE(lines[0].text.find(path_ + " "), std::string::npos) << lines[0].text;
            EXPECT_NE(lines[0].text.find(aside), std::string::npos) << lines[0].text;
            ASSERT_EQ(store.entries().size(), 1u);
            store.set_int("Coins", 1400);
            store.flush();
        }
        EXPECT_EQ(read_bytes(aside), original);
        auto store = open_store();
        EXPECT_EQ(store->get_int("Coins"), 1400);
        // Still the one line from the first open: the fresh file is accepted without complaint.
        EXPECT_EQ(errors(log_).size(), 1u);
    }
}

// Damage that only the whole check finds (the key index no longer matches the table: here
// the key column's collation was changed behind SQLite's back) is found and moved aside
// whenever the file cannot show that it was closed cleanly.
TEST_F(StoreTest, AfterAnUncleanCloseTheWholeCheckFindsIndexDamage) {
    struct Case {
        const char* name;
        const char* sql;  // what the last game left behind, besides the damage
    };
    const Case cases[] = {
        {"the game died after writing", "UPDATE session SET clean = 0;"},
        {"a save from before the mark", "DROP TABLE session;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        {
            auto store = open_store();
            // The mix of cases is needed. SQLite's default order puts Coins and TruckLevelNum
            // before avatar, giris and ses, while NOCASE wants avatar, Coins, giris, ses,
            // TruckLevelNum. Keys in a single case would sort alike both ways and the index would
            // still match.
            for (const char* key : {"Coins", "giris", "ses", "TruckLevelNum", "avatar"})
                store->set_int(key, 3);
        }
        // writable_schema lets the UPDATE change the stored table definition as text. The index
        // pages are not rebuilt, so they keep the old order under a definition that now asks for
        // another.
        make_database(path_, std::string(c.sql) +
                                 "PRAGMA writable_schema=ON;"
                                 "UPDATE sqlite_schema SET sql = replace(sql, "
                                 "'key TEXT PRIMARY KEY', 'key TEXT COLLATE NOCASE PRIMARY KEY') "
                                 "WHERE name = 'store';");
        Store store;
        EXPECT_TRUE(store.open(path_, log_));
        // The damaged file has been moved aside by now, so None is what a store that started on a
        // new file reports, not Full.
        EXPECT_EQ(store.check_on_open(), engine::SaveCheck::None);
        const auto lines = errors(log_);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find("integrity check failed"), std::string::npos) << lines[0].text;
        EXPECT_TRUE(fs::exists(path_ + ".broken-1"));
        EXPECT_TRUE(store.entries().empty());
    }
}

// Another program's database in WAL mode, with its -wal beside it, is looked at without a
// checkpoint: both files move aside byte for byte, and the -wal still holds its rows.
TEST_F(StoreTest, ForeignWalDatabaseMovesAsideWithItsWalUntouched) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // Closing the last connection would normally copy the journal into the database and delete it.
    // This setting, with autocheckpoint off below, leaves the row in the -wal file.
    ASSERT_EQ(sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=WAL;PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE players(id INTEGER, name TEXT);"
                           "INSERT INTO players VALUES(1, 'Ali');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(fs::exists(path_ + "-wal"));
    // Read only after the other connection has closed, so that nothing but the store can account
    // for a later difference.
    const std::string database = read_bytes(path_);
    const std::string wal = read_bytes(path_ + "-wal");
    ASSERT_FALSE(wal.empty());

    EXPECT_TRUE(open_store() != nullptr);
    const std::string aside = path_ + ".broken-1";
    // Compared as flags: the bytes themselves would fill the report.
    EXPECT_TRUE(read_bytes(aside) == database);
    EXPECT_TRUE(read_bytes(aside + "-wal") == wal);
    // The new save may have a -wal of its own at this name, so mere existence is no failure. Only
    // the other program's journal still lying there would be.
    EXPECT_FALSE(fs::exists(path_ + "-wal") && read_bytes(path_ + "-wal") == wal);
}

// A write lock held by another program: the schema cannot be made, and the reason given is
// the lock, not the failed rollback after it.
TEST_F(StoreTest, SchemaThatCannotBeCreatedGivesTheRealReason) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA journal_mode=WAL;BEGIN IMMEDIATE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    Store store;
    EXPECT_FALSE(store.open(path_, log_));
    // The lock is released before the assertions, so a failing one cannot leave the other
    // connection open.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const auto lines = errors(log_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("database is locked"), std::string::npos) << lines[0].text;
    // A rollback after the failed creation can fail as well. Its message must not take the place
    // of the first one, which tells the cause.
    EXPECT_EQ(lines[0].text.find("rollback"), std::string::npos) << lines[0].text;
}

// The flush says whether the changes reached the file; a command that ends right after it
// must know (see the save set command).
TEST_F(StoreTest, FlushReportsWhetherTheChangesAreSaved) {
    auto store = open_store();
    store->set_int("Coins", 5);
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(store->flush());
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    EXPECT_TRUE(store->flush());
    // Nothing is pending any more, and that counts as saved. A store without a file, just below,
    // reports false instead.
    EXPECT_TRUE(store->flush());
    Store memory_only;
    EXPECT_FALSE(memory_only.flush());
}

TEST_F(StoreTest, MovingAsideTakesTheFirstFreeNumberAndTheJournal) {
    write_bytes(path_ + ".broken-1", "older");
    // Number 2 has only a journal and no database, yet it counts as taken: a file moved to
    // .broken-2 would be paired with a journal that is not its own. The first free number is
    // therefore 3.
    write_bytes(path_ + ".broken-2-wal", "older journal");
    write_bytes(path_, "not a database at all, just some text");
    write_bytes(path_ + "-journal", "its journal");
    EXPECT_TRUE(open_store() != nullptr);
    EXPECT_EQ(read_bytes(path_ + ".broken-1"), "older");
    EXPECT_EQ(read_bytes(path_ + ".broken-2-wal"), "older journal");
    EXPECT_EQ(read_bytes(path_ + ".broken-3"), "not a database at all, just some text");
    EXPECT_EQ(read_bytes(path_ + ".broken-3-journal"), "its journal");
    // A journal left behind would lie beside the new save under the name SQLite uses for that
    // save's own rollback journal.
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(StoreTest, WithoutAnyPossibleDatabaseTheStoreWorksInMemory) {
    struct Case {
        const char* name;
        std::string path;
    };
    // A plain file where the path needs a folder makes creating the parent folders impossible, and
    // a folder at the save path itself cannot be opened as a database.
    write_bytes(folder_ + "/file", "x");
    fs::create_directory(folder_ + "/folder");
    const Case cases[] = {
        {"inside a file", folder_ + "/file/save.db"},
        {"a folder", folder_ + "/folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        Store store;
        EXPECT_FALSE(store.open(c.path, log_));
        EXPECT_EQ(errors(log_).size(), 1u);
        // An empty path is how a store shows that it has no file. Setting, reading and counting
        // flushes go on as for one that was never opened.
        EXPECT_TRUE(store.path().empty());
        store.set_int("Coins", 3);
        store.flush();
        EXPECT_EQ(store.get_int("Coins"), 3);
        EXPECT_EQ(store.flush_count(), 1);
    }
    // A folder standing where the save should be is not a damaged save: it stays where it is.
    EXPECT_TRUE(fs::is_directory(folder_ + "/folder"));
    EXPECT_FALSE(fs::exists(folder_ + "/folder.broken-1"));
}

TEST_F(StoreTest, ReadOnlySaveIsLoadedButNotWritten) {
    {
        auto store = open_store();
        store->set_int("Coins", 50);
    }
    const std::string original = read_bytes(path_);
    fs::permissions(path_, fs::perms::owner_read);
    // Root can write whatever the mode bits say, so the save would not be read-only for it and the
    // test would prove nothing.
    if (access(path_.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore modes";
    Store store;
    EXPECT_FALSE(store.open(path_, log_));
    // open() returning false does not mean that nothing was read: it tells whether the store can
    // save there, while loaded() tells whether the values came in.
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(store.get_int("Coins"), 50);
    EXPECT_EQ(errors(log_).size(), 1u);
    store.set_int("Coins", 60);
    store.flush();
    EXPECT_EQ(read_bytes(path_), original);
    EXPECT_FALSE(fs::exists(path_ + ".broken-1"));
}

TEST(SaveDump, PrintsOneSortedLinePerKey) {
    Store store;
    store.set_string("name", "two words\nback\\slash\ttab");
    store.set_float("ses", 0.1f);
    store.set_float("accelSensibility", 10.0f);
    // The literal rounds to the smallest denormal float, about 1.4e-45. The dump prints the
    // shortest digits that lead back to the same float, hence 1e-45 here and 0.1 for ses.
    store.set_float("tiny", 1e-45f);
    store.set_int("Coins", -1400);
    store.set_int("a key", 1);
    store.set_string("empty", "");
    std::ostringstream out;
    // Lines are sorted by the bytes of the key, not by type: capitals come first, and "a key"
    // precedes "accelSensibility" because a space is lower than 'c'. The space in a key is
    // escaped, since spaces separate the fields. One in a value is not, because the value runs to
    // the end of the line.
    engine::save_dump(store, out);
    EXPECT_EQ(out.str(),
              "int Coins -1400\n"
              "int a\\x20key 1\n"
              "float accelSensibility 10\n"
              "string empty \n"
              "string name two words\\nback\\\\slash\\ttab\n"
              "float ses 0.1\n"
              "float tiny 1e-45\n");
}

TEST(SaveSet, ValidatesTypeAndValue) {
    struct Case {
        const char* type;
        const char* key;
        const char* value;
        std::optional<engine::StoreValue> stored;  // nullopt: rejected
        const char* error_names;                   // text the error must contain
    };
    using V = engine::StoreValue;
    // The accepted and refused values lie close to the limits: -2147483648 is the lowest int,
    // 2147483648 is one above the highest, and 1e39 is past the largest float, about 3.4e38.
    // Leading spaces, trailing letters and a second sign are refused, and type names are
    // case-sensitive.
    const Case cases[] = {
        {"int", "Coins", "1400", V{std::int32_t{1400}}, ""},
        {"int", "Coins", "-2147483648", V{std::numeric_limits<std::int32_t>::min()}, ""},
        {"int", "Coins", "+7", V{std::int32_t{7}}, ""},
        {"float", "ses", "0.25", V{0.25f}, ""},
        {"float", "ses", "-3", V{-3.0f}, ""},
        {"string", "name", "Ali Veli", V{std::string("Ali Veli")}, ""},
        {"string", "name", "", V{std::string()}, ""},
        {"int", "Coins", "2147483648", std::nullopt, "out of range"},
        {"int", "Coins", "1.5", std::nullopt, "not an integer"},
        {"int", "Coins", "12abc", std::nullopt, "not an integer"},
        {"int", "Coins", "", std::nullopt, "not an integer"},
        {"int", "Coins", " 5", std::nullopt, "not an integer"},
        {"int", "Coins", "+-5", std::nullopt, "not an integer"},
        {"float", "ses", "nan", std::nullopt, "not a finite number"},
        {"float", "ses", "inf", std::nullopt, "not a finite number"},
        {"float", "ses", "1e39", std::nullopt, "out of range"},
        {"float", "ses", "loud", std::nullopt, "not a number"},
        {"double", "ses", "1", std::nullopt, "unknown type 'double'"},
        {"Int", "Coins", "1", std::nullopt, "unknown type 'Int'"},
        {"int", "", "1", std::nullopt, "key is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.key + " " + c.value);
        Store store;
        // The key already holds a string, so the test sees both that an accepted value replaces
        // it, type included, and that a refused one leaves it untouched.
        store.set_string(c.key, "before");
        std::string error;
        const bool ok = engine::save_set(store, c.type, c.key, c.value, error);
        EXPECT_EQ(ok, c.stored.has_value());
        if (c.stored) {
            ASSERT_EQ(store.entries().count(c.key), 1u);
            EXPECT_EQ(store.entries().at(c.key), *c.stored);
        } else {
            EXPECT_NE(error.find(c.error_names), std::string::npos) << error;
            EXPECT_EQ(store.get_string(c.key), "before");
        }
    }
}

// Puts the three environment variables back after each test, since they belong to the whole
// process and other tests run in it too.
class SavePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may no longer be valid once the
            // variable is changed. Entry i belongs to kNames[i], which is what TearDown relies on.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i]);
    }
    // An absent value removes the variable, while an empty string sets it to empty. The table
    // below needs that difference.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"CURBSIDE_SAVE", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SavePathTest, FollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> save, data, home;
        std::string expected;
    };
    // CURBSIDE_SAVE is used as the whole path and wins over the others, but an empty one counts as
    // unset. XDG_DATA_HOME comes next, and only if it is absolute: "relative/data" is passed over
    // and the path is built from HOME, as when the variable is missing.
    const Case cases[] = {
        {"/tmp/mine.db", "/data", "/home/ali", "/tmp/mine.db"},
        {std::nullopt, "/data", "/home/ali", "/data/curbside/save.db"},
        {"", "/data", "/home/ali", "/data/curbside/save.db"},
        {std::nullopt, std::nullopt, "/home/ali", "/home/ali/.local/share/curbside/save.db"},
        {std::nullopt, "relative/data", "/home/ali", "/home/ali/.local/share/curbside/save.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        set("CURBSIDE_SAVE", c.save);
        set("XDG_DATA_HOME", c.data);
        set("HOME", c.home);
        EXPECT_EQ(engine::default_save_path(), c.expected);
    }
}

}  // namespace
