#include "engine/Store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "engine/Log.hpp"

namespace engine {

namespace {

// PRAGMA application_id ("CRBS") and user_version mark a file as a Curbside save of this
// layout; any other SQLite file is somebody else's and is never written into.
constexpr int kApplicationId = 0x43524253;
constexpr int kFormatVersion = 1;

// The session table holds one row: clean is 1 once the game has closed the save cleanly, and
// goes back to 0 in the first write of the next game that opens it.
constexpr const char* kSessionTable =
    "CREATE TABLE IF NOT EXISTS session("
    "clean INTEGER NOT NULL);";
constexpr const char* kMarkInUse = "DELETE FROM session;INSERT INTO session VALUES(0);";
constexpr const char* kMarkClosed = "DELETE FROM session;INSERT INTO session VALUES(1);";

// Rows store the value's type as the index of its alternative in StoreValue.
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;
constexpr int kTypeString = 2;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Members are destroyed in reverse order, so the statements are finalised before the
// handle closes (sqlite3_close refuses a handle with live statements).
struct Connection {
    DbHandle handle;
    Statement clear;
    Statement upsert;
    Statement erase;
};

enum class OpenStatus { Ok, NotASave, Failed };

struct Opened {
    OpenStatus status = OpenStatus::Failed;
    std::string reason;
    Connection connection;
    // The file's values; meaningful when the file could be read, even if not written.
    bool readable = false;
    std::map<std::string, StoreValue, std::less<>> rows;
    SaveCheck check = SaveCheck::None;
};

Opened not_a_save(std::string reason) {
    Opened result;
    result.status = OpenStatus::NotASave;
    result.reason = std::move(reason);
    return result;
}

Opened failed(std::string reason) {
    Opened result;
    result.status = OpenStatus::Failed;
    result.reason = std::move(reason);
    return result;
}

// Only these codes say something about the file's content; a locked, missing or
// unreachable file is a problem of the moment and must never be moved aside.
bool is_content_error(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Opened sqlite_problem(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    std::string reason = sqlite3_errmsg(db);
    return is_content_error(code) ? not_a_save(std::move(reason)) : failed(std::move(reason));
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs a one-row query and returns its first column as an integer, or nullopt on error.
std::optional<sqlite3_int64> query_int(sqlite3* db, const char* sql) {
    Statement statement = prepare(db, sql);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

std::string column_string(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

// Keys end up in a log line; control characters would break it in two.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return out;
}

// Reads one row of the store table; returns an empty string or what is wrong with it. The
// text of a problem is made only when there is one: a save holds many thousand rows.
std::string read_row(sqlite3_stmt* row, std::string& key, StoreValue& value) {
    if (sqlite3_column_type(row, 0) != SQLITE_TEXT) return "a key that is not text";
    key = column_string(row, 0);
    const auto bad = [&key] { return "a bad value for key \"" + printable(key) + "\""; };
    if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return bad();
    const auto type = sqlite3_column_int64(row, 1);
    const int stored = sqlite3_column_type(row, 2);
    if (type == kTypeInt && stored == SQLITE_INTEGER) {
        const auto number = sqlite3_column_int64(row, 2);
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            return bad();
        }
        value = static_cast<std::int32_t>(number);
        return {};
    }
    if (type == kTypeFloat && stored == SQLITE_NULL) {
        // SQLite keeps no NaN; a float written as NaN is saved as NULL.
        value = std::numeric_limits<float>::quiet_NaN();
        return {};
    }
    if (type == kTypeFloat && stored == SQLITE_FLOAT) {
        const double number = sqlite3_column_double(row, 2);
        if (std::isfinite(number) && std::fabs(number) > FLT_MAX) return bad();
        value = static_cast<float>(number);
        return {};
    }
    if (type == kTypeString && stored == SQLITE_TEXT) {
        value = column_string(row, 2);
        return {};
    }
    return bad();
}

// Whether the save says that the game which last wrote it closed it cleanly. A save that does
// not say so (an older one, or one whose mark cannot be read) counts as not closed cleanly.
bool closed_cleanly(sqlite3* db) {
    const auto clean = query_int(db, "SELECT clean FROM session");
    return clean && *clean == 1;
}

// Reads a file already known to be a Curbside save; the result's connection is not set.
Opened read_save(sqlite3* db) {
    const auto version = query_int(db, "PRAGMA user_version");
    if (!version) return sqlite_problem(db);
    if (*version != kFormatVersion) {
        return not_a_save("save format version " + std::to_string(*version) + ", expected " +
                          std::to_string(kFormatVersion));
    }
    // A save closed cleanly was sound when it was closed and has not been written since: the
    // quick check (every page and record, but not the index against the table) is enough.
    // After a crash or a power loss the whole check runs.
    const SaveCheck kind = closed_cleanly(db) ? SaveCheck::Quick : SaveCheck::Full;
    Statement check = prepare(
        db, kind == SaveCheck::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return sqlite_problem(db);
    const std::string verdict = column_string(check.get(), 0);
    if (verdict != "ok") return not_a_save("integrity check failed: " + printable(verdict));
    check.reset();

    Statement rows = prepare(db, "SELECT key, type, value FROM store");
    if (!rows) {
        const int code = sqlite3_extended_errcode(db);
        // A plain SQL error here means the table or its columns are missing.
        if ((code & 0xff) == SQLITE_ERROR) return not_a_save("no store table of the right shape");
        return sqlite_problem(db);
    }
    Opened result;
    result.check = kind;
    // Rows come in the order their keys were first written; sorted first, they go into the
    // map at its end without a search each.
    std::vector<std::pair<std::string, StoreValue>> read;
    for (;;) {
        const int step = sqlite3_step(rows.get());
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) return sqlite_problem(db);
        auto& [key, value] = read.emplace_back();
        std::string problem = read_row(rows.get(), key, value);
        if (!problem.empty()) return not_a_save("the store table has " + problem);
    }
    // The sort looks at the keys' first sixteen bytes as two numbers and compares whole keys
    // only where those are the same. A key read twice keeps its later row, as the scan gave.
    struct Order {
        std::uint64_t high, low;
        std::uint32_t row;
    };
    std::vector<Order> order(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string& key = read[i].first;
        auto bytes = [&key](std::size_t from) {
            std::uint64_t number = 0;
            for (std::size_t b = from; b < from + 8; ++b)
                number = number << 8 | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
            return number;
        };
        order[i] = {bytes(0), bytes(8), static_cast<std::uint32_t>(i)};
    }
    std::sort(order.begin(), order.end(), [&read](const Order& a, const Order& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const int c = read[a.row].first.compare(read[b.row].first);
        return c != 0 ? c < 0 : a.row < b.row;
    });
    for (const Order& o : order) {
        auto& [key, value] = read[o.row];
        if (!result.rows.empty() && std::prev(result.rows.end())->first == key) {
            std::prev(result.rows.end())->second = std::move(value);
        } else {
            result.rows.emplace_hint(result.rows.end(), std::move(key), std::move(value));
        }
    }
    result.status = OpenStatus::Ok;
    result.readable = true;
    return result;
}

// Reads the file's identity and content without writing a byte to it.
Opened inspect(sqlite3* db, bool& fresh) {
    fresh = false;
    const auto application = query_int(db, "PRAGMA application_id");
    if (!application) return sqlite_problem(db);
    const auto version = query_int(db, "PRAGMA user_version");
    if (!version) return sqlite_problem(db);
    const auto objects = query_int(db, "SELECT count(*) FROM sqlite_schema");
    if (!objects) return sqlite_problem(db);
    if (*application == 0 && *version == 0 && *objects == 0) {
        fresh = true;
        Opened result;
        result.status = OpenStatus::Ok;
        result.readable = true;
        return result;
    }
    if (*application != kApplicationId) return not_a_save("not a Curbside save");
    return read_save(db);
}

// WAL with synchronous=FULL makes every committed flush durable across a power loss; where
// the file system cannot do WAL, a rollback journal with the same syncing does.
bool configure(sqlite3* db) {
    Statement wal = prepare(db, "PRAGMA journal_mode=WAL");
    const bool is_wal =
        wal && sqlite3_step(wal.get()) == SQLITE_ROW && column_string(wal.get(), 0) == "wal";
    wal.reset();
    if (!is_wal && !exec(db, "PRAGMA journal_mode=DELETE")) return false;
    return exec(db, "PRAGMA synchronous=FULL");
}

// Returns an empty string, or why the schema could not be made (read before the rollback,
// which would replace the message with its own).
std::string create_schema(sqlite3* db) {
    const std::string sql =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS store("
        "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);" +
        std::string(kSessionTable) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
        ";PRAGMA user_version=" + std::to_string(kFormatVersion) + ";COMMIT;";
    if (exec(db, sql.c_str())) return {};
    std::string reason = sqlite3_errmsg(db);
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    return reason;
}

// Anything but an empty file or an SQLite header is refused before SQLite sees it: SQLite
// would treat a journal lying next to it as hot and rewrite both while trying to recover.
bool has_foreign_header(const std::string& path) {
    static constexpr char kMagic[] = "SQLite format 3";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char header[sizeof kMagic] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return got > 0 && (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0);
}

// The path as an SQLite URI with the given query ("file:/a%20b/save.db?immutable=1").
std::string file_uri(const std::string& path, const char* query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri + "?" + query;
}

Opened inspect_with(const std::string& name, int flags, bool& fresh) {
    sqlite3* raw = nullptr;
    // Each connection is used by the game's one thread only: no locking around every call.
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle handle(raw);
    if (rc != SQLITE_OK) return failed(handle ? sqlite3_errmsg(handle.get()) : "out of memory");
    sqlite3_busy_timeout(handle.get(), 1000);
    // Room for a large save's pages (16 MiB at most, given back when this connection
    // closes): the check reads them all, and the rows are read right after it.
    exec(handle.get(), "PRAGMA cache_size=-16384");
    // Pages read where the file is mapped rather than copied in one by one (the mapping ends
    // with this connection).
    exec(handle.get(), "PRAGMA mmap_size=268435456");
    return inspect(handle.get(), fresh);
}

// Looks at an existing file through a read-only connection: a read-only connection never
// checkpoints a foreign database's -wal into it, nor deletes the -wal when it closes.
Opened inspect_read_only(const std::string& path, bool& fresh) {
    Opened result = inspect_with(path, SQLITE_OPEN_READONLY, fresh);
    if (result.status != OpenStatus::Failed) return result;
    // A WAL file in a folder we may not write to cannot get its -wal made. With no -wal
    // beside it the file alone holds everything, so it can be read as unchanging.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path + "-wal", error)))
        return result;
    Opened unchanging =
        inspect_with(file_uri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, fresh);
    if (unchanging.status == OpenStatus::Failed) return result;
    return unchanging;
}

Opened open_save(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) return failed("cannot create folder " + folder.string() + ": " + error.message());

    std::error_code status;
    const bool existing = std::filesystem::is_regular_file(path, status);
    if (existing && has_foreign_header(path)) return not_a_save("not an SQLite database");

    // A missing file is fresh; anything else is inspected before we may write to it.
    bool fresh = !existing;
    Opened result;
    result.status = OpenStatus::Ok;
    result.readable = true;
    if (existing) {
        result = inspect_read_only(path, fresh);
        if (result.status != OpenStatus::Ok) return result;
    }

    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle handle(raw);
    if (rc != SQLITE_OK) return failed(handle ? sqlite3_errmsg(handle.get()) : "out of memory");
    sqlite3* db = handle.get();
    // A second process (or a save tool) holding the file briefly should delay, not fail, us.
    sqlite3_busy_timeout(db, 1000);

    if (sqlite3_db_readonly(db, "main") == 1) {
        result.status = OpenStatus::Failed;
        result.reason = "the file is read-only";
        return result;
    }
    std::string setup_problem;
    if (!configure(db))
        setup_problem = sqlite3_errmsg(db);
    else if (fresh)
        setup_problem = create_schema(db);
    if (!setup_problem.empty()) {
        // Setting up a file just checked as sound cannot prove it broken.
        Opened problem = failed(std::move(setup_problem));
        problem.readable = result.readable;
        problem.check = result.check;
        problem.rows = std::move(result.rows);
        return problem;
    }
    Connection& connection = result.connection;
    connection.clear = prepare(db, "DELETE FROM store");
    // Both name the key of each row they touch: the key index finds the row, and a damaged
    // index can lead to another key's row, which would then be lost without a word.
    connection.upsert = prepare(db,
                                "INSERT INTO store(key, type, value) VALUES(?, ?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, "
                                "value = excluded.value RETURNING key");
    connection.erase = prepare(db, "DELETE FROM store WHERE key = ? RETURNING key");
    if (!connection.clear || !connection.upsert || !connection.erase) {
        Opened problem = failed(sqlite3_errmsg(db));
        problem.readable = result.readable;
        problem.check = result.check;
        problem.rows = std::move(result.rows);
        return problem;
    }
    connection.handle = std::move(handle);
    return result;
}

// Renames with no chance of replacing a file that appeared since we looked.
bool rename_no_replace(const std::string& from, const std::string& to) {
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Journal files belong to their database: left next to a fresh save, SQLite would replay
// them into it.
constexpr const char* kSiblings[] = {"-wal", "-journal", "-shm"};

bool name_taken(const std::string& name) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) return true;
    for (const char* suffix : kSiblings) {
        if (std::filesystem::exists(std::filesystem::symlink_status(name + suffix, error))) {
            return true;
        }
    }
    return false;
}

// Gives path and its journal files the first free name path + "." + word + "-N". With
// keep_at_path the file also keeps its name (a second link), so that a fresh save can take
// the name in one step and the path never stands empty; where the file system has no such
// links, the file is renamed.
bool move_aside(const std::string& path, const char* word, bool keep_at_path, std::string& aside,
                std::string& error) {
    for (int n = 1;; ++n) {
        const std::string candidate = path + "." + word + "-" + std::to_string(n);
        if (name_taken(candidate)) continue;
        bool moved = false;
        if (keep_at_path) {
            moved = ::link(path.c_str(), candidate.c_str()) == 0;
            if (!moved && errno == EEXIST) continue;
            if (!moved && errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
                error = std::strerror(errno);
                return false;
            }
        }
        if (!moved && !rename_no_replace(path, candidate)) {
            if (errno == EEXIST) continue;
            error = std::strerror(errno);
            return false;
        }
        aside = candidate;
        for (const char* suffix : kSiblings) {
            const std::string sibling = path + suffix;
            std::error_code status;
            if (!std::filesystem::exists(std::filesystem::symlink_status(sibling, status)))
                continue;
            if (!rename_no_replace(sibling, candidate + suffix)) {
                error = "cannot move " + sibling + ": " + std::strerror(errno);
                return false;
            }
        }
        return true;
    }
}

bool bind_value(sqlite3_stmt* statement, const StoreValue& value) {
    int rc = sqlite3_bind_int(statement, 2, static_cast<int>(value.index()));
    if (rc != SQLITE_OK) return false;
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return sqlite3_bind_int(statement, 3, *number) == SQLITE_OK;
    }
    if (const auto* number = std::get_if<float>(&value)) {
        if (std::isnan(*number)) return sqlite3_bind_null(statement, 3) == SQLITE_OK;
        return sqlite3_bind_double(statement, 3, *number) == SQLITE_OK;
    }
    const auto& text = std::get<std::string>(value);
    return sqlite3_bind_text64(statement, 3, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool bind_key(sqlite3_stmt* statement, std::string_view key) {
    return sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8) ==
           SQLITE_OK;
}

// Steps a statement that returns no rows and makes it ready for the next use.
bool run(sqlite3_stmt* statement) {
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done;
}

// Steps a statement that returns the key of each row it touched; astray is set when one of
// them is not the key asked for.
bool run_on_key(sqlite3_stmt* statement, std::string_view key, bool& astray) {
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
        if (!text || std::string_view(reinterpret_cast<const char*>(text), size) != key)
            astray = true;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return step == SQLITE_DONE && !astray;
}

bool upsert(Connection& connection, std::string_view key, const StoreValue& value, bool& astray) {
    sqlite3_stmt* statement = connection.upsert.get();
    return bind_key(statement, key) && bind_value(statement, value) &&
           run_on_key(statement, key, astray);
}

bool erase(Connection& connection, std::string_view key, bool& astray) {
    sqlite3_stmt* statement = connection.erase.get();
    return bind_key(statement, key) && run_on_key(statement, key, astray);
}

constexpr const char* kAstray = "its key index leads to the wrong rows";

// Where a save is written whole before it takes the save's name.
constexpr const char* kFreshSuffix = ".fresh";

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Writes every value to a new save at path, marked as closed cleanly, and closes it: the
// file then holds everything by itself, with no journal beside it.
bool write_whole_save(const std::string& path,
                      const std::map<std::string, StoreValue, std::less<>>& values,
                      std::string& error) {
    // Left over from a game that died while writing one: never part of any save.
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::remove(path + suffix, ignored);
    }
    Opened made = open_save(path);
    if (made.status != OpenStatus::Ok) {
        error = made.reason;
        return false;
    }
    {
        Connection connection = std::move(made.connection);
        sqlite3* db = connection.handle.get();
        bool ok = exec(db, "BEGIN IMMEDIATE");
        bool astray = false;
        for (auto it = values.begin(); ok && it != values.end(); ++it)
            ok = upsert(connection, it->first, it->second, astray);
        ok = ok && exec(db, kMarkClosed) && exec(db, "COMMIT");
        if (!ok) {
            error = astray ? kAstray : sqlite3_errmsg(db);
            exec(db, "ROLLBACK");
            return false;
        }
    }
    if (exists(path + "-wal")) {
        error = "the fresh save's journal could not be folded into it";
        return false;
    }
    return true;
}

// Moves a whole save left at path + ".fresh" to path, which must be free. Whole: it says it
// was closed cleanly (the mark goes in with its values) and has no journal beside it.
bool take_fresh_save(const std::string& path) {
    const std::string fresh = path + kFreshSuffix;
    if (!exists(fresh)) return false;
    for (const char* suffix : kSiblings) {
        if (exists(fresh + suffix)) return false;
    }
    bool is_empty = false;
    const Opened looked = inspect_read_only(fresh, is_empty);
    if (looked.status != OpenStatus::Ok || looked.check != SaveCheck::Quick) return false;
    return rename_no_replace(fresh, path);
}

// Makes a rename in the folder of path last through a power cut.
void sync_folder(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

struct Store::Db {
    Connection connection;
    // The file says it was closed cleanly; the first write of this game takes that back.
    bool marked_clean = false;
    // The file the connection has open, to tell when the save's path names another one.
    bool id_known = false;
    dev_t device = 0;
    ino_t inode = 0;

    void take(const std::string& path) {
        struct stat now {};
        id_known = ::stat(path.c_str(), &now) == 0;
        device = now.st_dev;
        inode = now.st_ino;
    }
};

Store::Store() = default;

Store::~Store() {
    // The runtime flushes at shutdown; this catches every other way out.
    close_cleanly();
}

void Store::close_cleanly() {
    if (!db_) return;
    commit_pending(true);
    db_.reset();
}

bool Store::open(const std::string& path, Log& log) {
    close_cleanly();
    path_.clear();
    check_ = SaveCheck::None;
    loaded_ = false;
    problem_ = FileProblem::None;
    rebuild_failing_ = false;
    log_ = &log;

    // A game that stopped while putting a fresh save in place of a bad one may have left the
    // path without a save, or with the bad one still there: the fresh one is then taken.
    if (!exists(path) && take_fresh_save(path)) {
        log.error("save file " + path + " is missing; took the whole save at " + path +
                  kFreshSuffix + " that the game was putting in its place");
    }
    Opened opened = open_save(path);
    if (opened.status == OpenStatus::NotASave) {
        std::string aside;
        std::string error;
        if (!move_aside(path, "broken", false, aside, error)) {
            log.error("save file " + path + " cannot be read (" + opened.reason +
                      ") and could not be moved aside (" + error +
                      "); progress is kept in memory only");
            return false;
        }
        const bool taken = take_fresh_save(path);
        log.error("save file " + path + " cannot be read (" + opened.reason + "); moved it to " +
                  aside +
                  (taken ? " and took the whole save at " + path + kFreshSuffix +
                               " that the game was putting in its place"
                         : std::string(" and started a fresh save")));
        opened = open_save(path);
        if (opened.status == OpenStatus::NotASave) opened.status = OpenStatus::Failed;
    }
    check_ = opened.check;
    if (opened.readable) {
        // Changes made before the file was opened replay over its content.
        if (cleared_) opened.rows.clear();
        for (const auto& [key, changed] : dirty_) {
            auto it = values_.find(key);
            if (it == values_.end()) {
                auto gone = opened.rows.find(key);
                if (gone != opened.rows.end()) opened.rows.erase(gone);
            } else {
                opened.rows.insert_or_assign(key, it->second);
            }
        }
        values_ = std::move(opened.rows);
        loaded_ = true;
    }
    if (opened.status != OpenStatus::Ok) {
        log.error("cannot open save file " + path + ": " + opened.reason +
                  "; progress is kept in memory only");
        return false;
    }
    db_ = std::make_unique<Db>();
    db_->connection = std::move(opened.connection);
    db_->marked_clean = opened.check == SaveCheck::Quick;
    db_->take(path);
    path_ = path;
    commit_failing_ = false;
    return true;
}

Store::FileProblem Store::file_problem() const {
    struct stat now {};
    if (::stat(path_.c_str(), &now) != 0)
        return errno == ENOENT ? FileProblem::Removed : FileProblem::None;
    if (!db_->id_known || (now.st_dev == db_->device && now.st_ino == db_->inode))
        return FileProblem::None;
    return FileProblem::Replaced;
}

bool Store::rebuild() {
    // Let go of the file first: its last commits go into it, and its journal files go away.
    db_.reset();
    // Not from a file that was removed or moved from the path: SQLite leaves its journal
    // files there, and next to the fresh save it would replay them into it. What they hold
    // the game holds too. A damaged file's go aside with it.
    if (problem_ != FileProblem::Damaged) {
        for (const char* suffix : kSiblings) {
            std::error_code ignored;
            std::filesystem::remove(path_ + suffix, ignored);
        }
    }
    const std::string fresh = path_ + kFreshSuffix;
    std::string error, aside;
    bool ok = write_whole_save(fresh, values_, error);
    // Whatever stands at the path now is kept beside it.
    if (ok && exists(path_)) {
        ok = move_aside(path_, problem_ == FileProblem::Damaged ? "broken" : "replaced", true,
                        aside, error);
    }
    if (ok && std::rename(fresh.c_str(), path_.c_str()) != 0) {
        error = std::string("cannot rename ") + fresh + ": " + std::strerror(errno);
        std::error_code same;
        if (!aside.empty() && std::filesystem::equivalent(path_, aside, same)) {
            ::unlink(aside.c_str());
        }
        ok = false;
    }
    Opened opened;
    if (ok) {
        sync_folder(path_);
        opened = open_save(path_);
        if (opened.status != OpenStatus::Ok) {
            error = opened.reason;
            ok = false;
        }
    }
    std::string what = "save file " + path_;
    if (problem_ == FileProblem::Damaged) what += " is damaged (" + problem_reason_ + ")";
    if (problem_ == FileProblem::Removed) what += " was removed while the game ran";
    if (problem_ == FileProblem::Replaced) what += " was replaced while the game ran";
    if (!ok) {
        if (!rebuild_failing_ && log_) {
            log_->error(what + "; no fresh save could be written (" + error +
                        "); progress is kept in memory only, and every later save tries again");
        }
        rebuild_failing_ = true;
        return false;
    }
    if (!aside.empty())
        what += (problem_ == FileProblem::Damaged ? "; moved it to "
                                                  : "; moved the file found there to ") +
                aside;
    if (log_) log_->error(what + "; wrote every value to a fresh save");
    db_ = std::make_unique<Db>();
    db_->connection = std::move(opened.connection);
    db_->marked_clean = true;
    db_->take(path_);
    dirty_.clear();
    cleared_ = false;
    problem_ = FileProblem::None;
    rebuild_failing_ = false;
    commit_failing_ = false;
    return true;
}

std::int32_t Store::get_int(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value ? *value : 0;
}

float Store::get_float(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    const auto* value = std::get_if<float>(&it->second);
    return value ? *value : 0.0f;
}

std::string Store::get_string(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string();
}

void Store::set_int(std::string_view key, std::int32_t value) { set(key, value); }

void Store::set_float(std::string_view key, float value) { set(key, value); }

void Store::set_string(std::string_view key, std::string_view value) {
    set(key, std::string(value));
}

bool Store::has(std::string_view key) const { return values_.find(key) != values_.end(); }

void Store::set(std::string_view key, StoreValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(std::string(key), true);
}

void Store::delete_key(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    // Marked even when absent: before open the key may still be in the file.
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(std::string(key), true);
}

void Store::delete_all() {
    values_.clear();
    dirty_.clear();
    cleared_ = true;
}

bool Store::flush() {
    const bool committed = commit_pending();
    ++flush_count_;
    return committed && db_ != nullptr;
}

bool Store::commit_pending(bool closing) {
    if (!db_) return problem_ == FileProblem::None || rebuild();
    // The save's path no longer names the file this store writes to: whatever it wrote
    // there would be lost.
    if (const FileProblem problem = file_problem(); problem != FileProblem::None) {
        problem_ = problem;
        return rebuild();
    }
    // Closing a file that already says it was closed cleanly, with nothing to write, leaves it
    // as it is; so does a flush with nothing to write.
    const bool marking = closing && !db_->marked_clean;
    if (!pending() && !marking) return true;
    Connection& connection = db_->connection;
    sqlite3* db = connection.handle.get();

    bool ok = exec(db, "BEGIN IMMEDIATE");
    const bool began = ok;
    if (ok && cleared_) ok = run(connection.clear.get());
    bool astray = false;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        auto value = values_.find(key);
        if (value == values_.end()) {
            // After a clear the row is already gone.
            if (!cleared_) ok = erase(connection, key, astray);
            continue;
        }
        ok = upsert(connection, key, value->second, astray);
    }
    // A game that dies from here on has written to the file since it was checked; the next
    // open checks it whole. Saves from before the session table get it at their first close.
    if (ok && closing) ok = exec(db, kSessionTable) && exec(db, kMarkClosed);
    if (ok && !closing && db_->marked_clean) ok = exec(db, kMarkInUse);
    if (ok) ok = exec(db, "COMMIT");
    if (!ok) {
        const std::string reason = astray ? kAstray : sqlite3_errmsg(db);
        const bool damaged = astray || is_content_error(sqlite3_extended_errcode(db));
        if (began) exec(db, "ROLLBACK");
        // Damage found only now, in pages the check at open did not read as wrong, or that
        // went bad since: everything the game holds goes to a fresh save.
        if (damaged) {
            problem_ = FileProblem::Damaged;
            problem_reason_ = reason;
            return rebuild();
        }
        // Only the mark failed to go in: nothing of the game's is lost, the next open checks
        // the whole file.
        if (!pending()) return true;
        if (!commit_failing_ && log_) {
            log_->error("could not save to " + path_ + ": " + reason +
                        "; the changes are kept for the next save");
        }
        commit_failing_ = true;
        return false;
    }
    db_->marked_clean = closing;
    dirty_.clear();
    cleared_ = false;
    commit_failing_ = false;
    return true;
}

}  // namespace engine
