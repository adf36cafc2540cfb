// The curbside executable as a player's shell sees it: arguments, exit codes, the save file
// after the process has ended, and the ways a terminal ends a game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Store.hpp"

namespace fs = std::filesystem;

extern "C" char** environ;

namespace {

// One run of the executable with its output captured; the environment points the default
// save into the test's folder. `wrapper` is a program (and its options) that runs it.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::string& home,
            const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> words = wrapper;
        words.push_back(CURBSIDE_EXE);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_words;
        for (char** e = environ; *e; ++e) {
            std::string_view entry = *e;
            if (entry.starts_with("CURBSIDE_SAVE=") || entry.starts_with("XDG_DATA_HOME=") ||
                entry.starts_with("HOME="))
                continue;
            env_words.emplace_back(entry);
        }
        env_words.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (auto& w : env_words) envp.push_back(w.data());
        envp.push_back(nullptr);

        int out[2], err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        EXPECT_EQ(posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
    }
    ~Process() {
        if (pid_ > 0) finish();
    }

    // Reads both outputs until the standard error holds `text` or the process closes them.
    bool wait_for_error_text(const std::string& text) {
        while (err_.find(text) == std::string::npos) {
            if (!read_some()) return false;
        }
        return true;
    }

    // Reads the rest of the output and waits for the end; returns the wait status.
    int finish() {
        while (read_some()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads what is there on either output; false once both are closed.
    bool read_some() {
        if (fds_[0] < 0 && fds_[1] < 0) return false;
        pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (poll(polled, 2, -1) < 0) return false;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = read(fds_[i], buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds_[i]);
                fds_[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // standard output, standard error
    std::string out_, err_;
};

struct Result {
    int status;
    std::string out, err;
    bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "curbside-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        save_ = folder_ + "/save.db";
    }
    void TearDown() override { fs::remove_all(folder_); }

    Result run(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {}) {
        Process p(args, folder_, wrapper);
        const int status = p.finish();
        return {status, p.out(), p.err()};
    }

    // Every file and folder the run left in the test's folder.
    std::vector<std::string> left_behind() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(folder_))
            found.push_back(e.path().string());
        return found;
    }

    std::string folder_;
    std::string save_;
};

TEST_F(CommandLineTest, PlayRefusesSecondsThatAreNotAPositiveNumber) {
    struct Case {
        const char* seconds;
        const char* reason;
    };
    const Case cases[] = {
        {"abc", "is not a number"},
        {"", "is not a number"},
        {"5s", "is not a number"},
        {"1e400", "is out of range"},
        {"-1", "must be a positive, finite number"},
        {"0", "must be a positive, finite number"},
        {"nan", "must be a positive, finite number"},
        {"inf", "must be a positive, finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const Result r = run({"--save", save_, "play", c.seconds});
        EXPECT_TRUE(r.exited_with(2)) << r.status;
        EXPECT_EQ(r.err,
                  std::string("curbside play: SECONDS '") + c.seconds + "' " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(save_));
    }
    const Result extra = run({"--save", save_, "play", "1", "--headless", "2"});
    EXPECT_TRUE(extra.exited_with(2));
    EXPECT_EQ(extra.err, "curbside play: expected at most one argument, SECONDS\n");
}

// A mistyped save command or option is refused before anything is made on disk.
TEST_F(CommandLineTest, BadSaveArgumentsCreateNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string usage = "usage: curbside save dump | curbside save set TYPE KEY VALUE\n";
    const Case cases[] = {
        {{"save"}, usage},
        {{"save", "bogus"}, usage},
        {{"save", "dump", "extra"}, usage},
        {{"save", "set", "int", "Coins"}, usage},
        {{"save", "set", "int", "Coins", "lots"},
         "curbside save set: int value 'lots' is not an integer\n"},
        {{"save", "set", "money", "Coins", "5"},
         "curbside save set: unknown type 'money' (expected int, float or string)\n"},
        {{"save", "set", "int", "", "5"}, "curbside save set: the key is empty\n"},
        {{"--save", "", "save", "dump"}, "curbside: --save needs a file path, found ''\n"},
        {{"--save", "", "play", "1"}, "curbside: --save needs a file path, found ''\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() > 1 ? 1 : 0]);
        const Result r = run(c.args);
        EXPECT_TRUE(r.exited_with(2)) << r.status;
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(left_behind(), std::vector<std::string>());
    }
}

// A screenshot on a fresh save changes nothing of the player's: answering the consent form
// in it leaves no consent answer (nor any other service file) in the player's data folder.
TEST_F(CommandLineTest, ShotOnAFreshSaveLeavesThePlayersServiceFilesAlone) {
    const std::string rec = folder_ + "/accept.rec", png = folder_ + "/menu.png";
    {
        std::ofstream out(rec);
        out << "curbside-input 1\n";
        for (int i = 0; i < 40; ++i) out << "frame\t0.0166666675\n";
        out << "click\tConsentForm/Accept\nframe\t0.0166666675\n";
    }
    const Result r = run({"shot", "giris", png, "--replay", rec, "--frames", "2"});
    ASSERT_TRUE(r.exited_with(0)) << r.status << r.err;
    EXPECT_EQ(r.err.find("no object ConsentForm"), std::string::npos) << r.err;
    auto left = left_behind();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{rec, png}));
}

TEST_F(CommandLineTest, SaveSetWhileAnotherProgramHoldsTheLockSaysTheValueWasNotSaved) {
    ASSERT_TRUE(run({"--save", save_, "save", "set", "int", "Coins", "5"}).exited_with(0));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(save_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Result locked = run({"--save", save_, "save", "set", "int", "Coins", "9"});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(locked.exited_with(1)) << locked.status;
    EXPECT_NE(locked.err.find("curbside save set: the value was not saved\n"), std::string::npos)
        << locked.err;
    EXPECT_NE(locked.err.find("could not save to " + save_ + ": database is locked"),
              std::string::npos)
        << locked.err;
    const Result dump = run({"--save", save_, "save", "dump"});
    EXPECT_TRUE(dump.exited_with(0));
    EXPECT_EQ(dump.out, "int Coins 5\n");
}

// A save the player may read but not write is still shown in full.
TEST_F(CommandLineTest, SaveDumpOfAReadOnlySavePrintsIt) {
    ASSERT_TRUE(run({"--save", save_, "save", "set", "string", "name", "Ali"}).exited_with(0));
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(save_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Modes do not bind the superuser, so as root the dump runs as nobody.
    std::vector<std::string> as_reader;
    if (geteuid() == 0) as_reader = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const Result dump = run({"--save", save_, "save", "dump"}, as_reader);
    EXPECT_TRUE(dump.exited_with(0)) << dump.status << dump.err;
    EXPECT_EQ(dump.out, "string name Ali\n");
    EXPECT_NE(dump.err.find("read-only"), std::string::npos) << dump.err;
}

// A long value is written in large pieces, not one system call per byte.
TEST_F(CommandLineTest, SaveDumpWritesItsOutputBuffered) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the leak checker of a sanitizer build cannot run under a tracer";
#endif
#endif
    const std::string value(100000, 'x');
    ASSERT_TRUE(run({"--save", save_, "save", "set", "string", "big", value}).exited_with(0));
    const std::string trace = folder_ + "/writes.txt";
    const Result dump = run({"--save", save_, "save", "dump"},
                            {"strace", "-f", "-qq", "-e", "trace=write", "-o", trace});
    if (!dump.exited_with(0) || !fs::exists(trace)) GTEST_SKIP() << "strace cannot run here";
    EXPECT_EQ(dump.out, "string big " + value + "\n");
    std::ifstream in(trace);
    int writes_to_output = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("write(1,") != std::string::npos) ++writes_to_output;
    EXPECT_LE(writes_to_output, 10);
}

// Ctrl-C, a closed terminal and a polite kill all end the game through its quit path: the
// first-run defaults written at boot (never flushed on their own) are in the save afterwards.
TEST_F(CommandLineTest, StopSignalsEndPlayWithTheSaveFlushed) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(save_);
        fs::remove(save_ + "-wal");
        fs::remove(save_ + "-shm");
        Process p({"--save", save_, "play", "--headless"}, folder_);
        ASSERT_TRUE(p.wait_for_error_text("Loaded scene 'giris'")) << p.err();
        kill(p.pid(), sig);
        const int status = p.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store store;
        ASSERT_TRUE(store.open(save_, log));
        EXPECT_EQ(store.get_int("FirstRun"), 3);
        EXPECT_EQ(store.get_int("Coins"), 1400);
    }
}

}  // namespace
