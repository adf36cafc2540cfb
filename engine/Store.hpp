// The saved-state store: values of three types under case-sensitive keys.
// Reads and writes are served from memory; flush() commits every pending write to the
// backing database in one transaction. An absent key, or one holding another type, reads
// as 0, 0.0 or the empty string.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Log;

using StoreValue = std::variant<std::int32_t, float, std::string>;

// How a save was checked when it was opened: not at all (a fresh or no file), quickly (the
// game that wrote it last closed it cleanly) or whole (it did not, or the save cannot tell).
enum class SaveCheck { None, Quick, Full };

class Store {
  public:
    // A store that lives in memory only (tests, scenarios).
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens the database at path, creating it when missing. A file that cannot be read as a
    // save is renamed aside (path + ".broken-N"), one error line goes to the log, and the
    // store starts fresh at path. Returns false only when no database can be made there at
    // all; the store then keeps working in memory. Missing folders on the way are created.
    // Values written before open are laid over the file's and saved at the next flush; a
    // database opened earlier is flushed and closed first. The log must outlive the store.
    // A save that the game closed cleanly (the store destroyed, or another file opened) gets
    // a quick check at the next open; after a crash, the first open checks the whole file.
    bool open(const std::string& path, Log& log);
    // The open database's path; empty while the store lives in memory only.
    const std::string& path() const { return path_; }
    // Whether the last open read the file's values, even where it cannot write them (a
    // read-only save).
    bool loaded() const { return loaded_; }
    // How the last open checked the file.
    SaveCheck check_on_open() const { return check_; }

    std::int32_t get_int(std::string_view key) const;
    float get_float(std::string_view key) const;
    std::string get_string(std::string_view key) const;
    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);
    bool has(std::string_view key) const;
    void delete_key(std::string_view key);
    void delete_all();

    // Commits pending writes in one transaction. Without a database this does nothing. A
    // failed commit is logged and its changes stay pending for the next flush. When the
    // commit finds the file damaged, or the save's path no longer names the file the store
    // writes to (removed or replaced while the game runs), every value the store holds goes
    // to a fresh save at the path, and what stood there is kept beside it (path +
    // ".broken-N" or ".replaced-N"); one error line says so. If no fresh save can be made,
    // that is logged once and every later flush tries again. Returns whether every change so
    // far is in the file (false without a database).
    bool flush();
    // Whether changes wait for a flush: not flushed yet, a failed commit, or no database.
    bool has_pending() const { return pending(); }
    // Number of flushes so far (tests check that a component flushes where it must).
    int flush_count() const { return flush_count_; }

    // Every key, sorted; for the save inspection command, never for the game.
    const std::map<std::string, StoreValue, std::less<>>& entries() const { return values_; }

  private:
    void set(std::string_view key, StoreValue value);
    bool pending() const { return cleared_ || !dirty_.empty(); }
    // Closing also marks the file as closed cleanly, in the same transaction.
    bool commit_pending(bool closing = false);
    // Commits, marks the file as closed cleanly and lets it go.
    void close_cleanly();

    // What went wrong with the file at the save's path while the game ran.
    enum class FileProblem { None, Damaged, Removed, Replaced };
    FileProblem file_problem() const;
    // Writes every value to a fresh save that takes the path; what stood there is kept
    // beside it. Returns whether that worked.
    bool rebuild();

    std::map<std::string, StoreValue, std::less<>> values_;
    // Keys changed since the last flush; nullopt-like absence in values_ means deleted.
    std::map<std::string, bool, std::less<>> dirty_;
    bool cleared_ = false;
    int flush_count_ = 0;
    std::string path_;
    bool loaded_ = false;
    SaveCheck check_ = SaveCheck::None;
    Log* log_ = nullptr;
    // Only the first of a run of failed commits is logged.
    bool commit_failing_ = false;
    // Set until a fresh save replaces a file that went bad.
    FileProblem problem_ = FileProblem::None;
    std::string problem_reason_;
    bool rebuild_failing_ = false;
    struct Db;
    std::unique_ptr<Db> db_;
};

}  // namespace engine
