// The damaged-save matrix: the game is started on a save that is damaged, foreign, out of
// reach or on a full disk. In every case it starts and plays, says one clear line naming the
// save, leaves the bad file as it found it (moved aside, or not touched at all) and never
// reports a save that failed as done: `save set` exits non-zero when the value did not reach
// the file.
//
// The cases of files out of reach are run with root's permission overrides dropped (CI runs
// as root, and root may write any file): setpriv takes CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH away, so the owner's mode bits hold as they do for a player.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/Campaign.hpp"

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int status = -1;  // exit code, or 128 + signal
    std::string out, err;
    // The lines of standard error that name the save.
    std::vector<std::string> lines_about(const std::string& path) const {
        std::vector<std::string> found;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.find(path) != std::string::npos) found.push_back(line);
        return found;
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void sql(const fs::path& db_path, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Everything under a path: names, modes and bytes, to show that nothing was touched.
std::string snapshot(const fs::path& p) {
    std::error_code e;
    std::ostringstream out;
    auto one = [&](const fs::path& q) {
        struct stat st {};
        if (lstat(q.c_str(), &st) != 0) return;
        out << q.string() << " " << std::oct << st.st_mode << std::dec << " ";
        if (S_ISREG(st.st_mode))
            out << read_file(q).size() << ":" << std::hash<std::string>{}(read_file(q));
        out << "\n";
    };
    one(p);
    if (fs::is_directory(p, e))
        for (auto it = fs::recursive_directory_iterator(p, e);
             it != fs::recursive_directory_iterator(); it.increment(e))
            one(it->path());
    return out.str();
}

// Runs the game executable; `drop_overrides` takes root's permission overrides away first.
GameRun game(const std::vector<std::string>& args, const fs::path& scratch,
             bool drop_overrides = false) {
    std::vector<std::string> argv;
    if (drop_overrides && geteuid() == 0)
        argv = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
    argv.push_back(CURBSIDE_EXECUTABLE);
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = scratch / "game.out", err = scratch / "game.err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    GameRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// A sound save with a few values, written by the game itself.
void make_save(const fs::path& path, const fs::path& scratch) {
    GameRun r = game({"--save", path.string(), "save", "set", "int", "Coins", "5"}, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    r = game({"--save", path.string(), "save", "set", "string", "name", std::string(6000, 'n')},
             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
}

enum class Expect {
    MovedAside,  // the file is renamed to .broken-1 byte for byte, a fresh save starts
    Untouched,   // nothing can be written: the game plays in memory, the path is left as it is
};

struct Case {
    const char* name;
    // Lays out the damage under the folder and returns the save path.
    std::function<fs::path(const fs::path& folder)> damage;
    Expect expect;
    bool drop_overrides = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DamagedSave : public campaign::ScratchTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DamagedSave, TheGameStartsSaysOneLineAndLeavesTheFileAsItWas) {
    const Case& c = GetParam();
    const fs::path work = folder_ / "work";
    fs::create_directories(work);
    const fs::path path = c.damage(folder_);
    if (HasFatalFailure()) return;
    const std::string save = path.string();
    const std::string before = snapshot(path);
    const std::string bytes = fs::is_regular_file(path) ? read_file(path) : "";

    GameRun play = game({"--save", save, "play", "0.2"}, work, c.drop_overrides);
    EXPECT_EQ(play.status, 0) << play.err;
    const auto lines = play.lines_about(save);
    EXPECT_EQ(lines.size(), 1u) << "stderr:\n" << play.err;

    if (c.expect == Expect::MovedAside) {
        const fs::path aside = save + ".broken-1";
        ASSERT_TRUE(fs::exists(aside)) << play.err;
        EXPECT_EQ(read_file(aside), bytes) << "the bad file must be kept as it was";
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find(aside.string()), std::string::npos) << lines[0];
        }
        GameRun set = game({"--save", save, "save", "set", "int", "Coins", "77"}, work);
        EXPECT_EQ(set.status, 0) << set.err;
        GameRun dump = game({"--save", save, "save", "dump"}, work);
        EXPECT_NE(dump.out.find("int Coins 77\n"), std::string::npos) << dump.out << dump.err;
        EXPECT_EQ(read_file(aside), bytes);
        return;
    }
    EXPECT_EQ(snapshot(path), before) << "nothing may change at the save path";
    GameRun set =
        game({"--save", save, "save", "set", "int", "Coins", "77"}, work, c.drop_overrides);
    EXPECT_NE(set.status, 0) << "a value that was not saved must not be reported as saved\n"
                             << set.err;
    EXPECT_EQ(snapshot(path), before) << "nothing may change at the save path";
}

fs::path sound_save(const fs::path& folder) {
    const fs::path p = folder / "save.db";
    make_save(p, folder);
    return p;
}

const Case kCases[] = {
    {"Truncated",
     [](const fs::path& f) {
         fs::path p = sound_save(f);
         fs::resize_file(p, fs::file_size(p) / 2);
         return p;
     },
     Expect::MovedAside},
    {"RandomBytes",
     [](const fs::path& f) {
         std::mt19937 random(8);
         std::string bytes(8192, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         write_file(f / "save.db", bytes);
         return f / "save.db";
     },
     Expect::MovedAside},
    {"ZeroBytes",
     [](const fs::path& f) {
         write_file(f / "save.db", std::string(8192, '\0'));
         return f / "save.db";
     },
     Expect::MovedAside},
    {"RandomBytesAfterTheHeader",
     [](const fs::path& f) {
         fs::path p = sound_save(f);
         std::string bytes = read_file(p);
         std::mt19937 random(15);
         for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
         write_file(p, bytes);
         return p;
     },
     Expect::MovedAside},
    {"AnotherProgramsDatabase",
     [](const fs::path& f) {
         sql(f / "save.db",
             "CREATE TABLE people(name TEXT, age INTEGER); INSERT INTO people VALUES('Ada', 36);");
         return f / "save.db";
     },
     Expect::MovedAside},
    {"ANewerFormat",
     [](const fs::path& f) {
         fs::path p = sound_save(f);
         sql(p, "PRAGMA user_version = 2;");
         return p;
     },
     Expect::MovedAside},
    {"AReadOnlyFile",
     [](const fs::path& f) {
         fs::path p = sound_save(f);
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return p;
     },
     Expect::Untouched, true},
    {"AReadOnlyFolderWithoutASave",
     [](const fs::path& f) {
         fs::create_directories(f / "locked");
         fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return f / "locked" / "save.db";
     },
     Expect::Untouched, true},
    {"AReadOnlyFolderHoldingASave",
     [](const fs::path& f) {
         fs::create_directories(f / "locked");
         fs::path p = sound_save(f / "locked");
         fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return p;
     },
     Expect::Untouched, true},
    {"AMissingFolderUnderAReadOnlyOne",
     [](const fs::path& f) {
         fs::create_directories(f / "locked");
         fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return f / "locked" / "missing" / "save.db";
     },
     Expect::Untouched, true},
    {"APathThatIsAFolder",
     [](const fs::path& f) {
         fs::create_directories(f / "save.db");
         write_file(f / "save.db" / "keep.txt", "mine");
         return f / "save.db";
     },
     Expect::Untouched},
};

INSTANTIATE_TEST_SUITE_P(Matrix, DamagedSave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveCornerCases : public campaign::ScratchTest {};

// An empty file and a missing folder are a fresh save, not damage: no complaint at all.
TEST_F(SaveCornerCases, AnEmptyFileOrAMissingFolderIsAFreshSave) {
    write_file(folder_ / "empty.db", "");
    for (const fs::path& p : {folder_ / "empty.db", folder_ / "a" / "b" / "save.db"}) {
        GameRun play = game({"--save", p.string(), "play", "0.2"}, folder_);
        EXPECT_EQ(play.status, 0) << play.err;
        EXPECT_TRUE(play.lines_about(p.string()).empty()) << play.err;
        GameRun set = game({"--save", p.string(), "save", "set", "int", "Coins", "77"}, folder_);
        EXPECT_EQ(set.status, 0) << set.err;
        GameRun dump = game({"--save", p.string(), "save", "dump"}, folder_);
        EXPECT_NE(dump.out.find("int Coins 77\n"), std::string::npos) << dump.out << dump.err;
        EXPECT_FALSE(fs::exists(p.string() + ".broken-1"));
    }
}

// A read-only save is still loaded: the player's values are there to see.
TEST_F(SaveCornerCases, AReadOnlySaveIsStillLoaded) {
    fs::path p = sound_save(folder_);
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    GameRun dump = game({"--save", p.string(), "save", "dump"}, folder_, true);
    EXPECT_NE(dump.out.find("int Coins 5\n"), std::string::npos) << dump.out << dump.err;
}

// A full disk: a small file system of its own (a tmpfs in a mount namespace of this test
// process), filled up once the save is there. A value that does not fit is reported as not
// saved, and the save keeps its last whole state; the game still starts on it.
TEST_F(SaveCornerCases, AFullDiskFailsTheSaveLoudlyAndKeepsTheLastWholeState) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << std::strerror(errno);
    const fs::path disk = folder_ / "disk";
    fs::create_directories(disk);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    const fs::path save = disk / "save.db";
    make_save(save, folder_);
    if (HasFatalFailure()) return;
    // Fill the disk, then free 64 KiB: room to open the save, none for the value below.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 64 * 1024);
    GameRun set =
        game({"--save", save.string(), "save", "set", "string", "big", std::string(100000, 'b')},
             folder_);
    // The store's line names the file and says why; the command's own line says the value
    // was not saved.
    EXPECT_EQ(set.lines_about(save.string()).size(), 1u) << set.err;
    EXPECT_NE(set.err.find("the value was not saved"), std::string::npos) << set.err;
    EXPECT_NE(set.status, 0) << "a value that did not fit must not be reported as saved\n"
                             << set.err;
    GameRun dump = game({"--save", save.string(), "save", "dump"}, folder_);
    EXPECT_NE(dump.out.find("int Coins 5\n"), std::string::npos) << dump.out << dump.err;
    EXPECT_EQ(dump.out.find("string big"), std::string::npos)
        << "the value that failed is not there";

    GameRun play = game({"--save", save.string(), "play", "0.2"}, folder_);
    EXPECT_EQ(play.status, 0) << play.err;
    dump = game({"--save", save.string(), "save", "dump"}, folder_);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_FALSE(fs::exists(save.string() + ".broken-1"));
}

}  // namespace
