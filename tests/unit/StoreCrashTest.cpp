// The save across a process that dies without warning: what was flushed is there, what was
// not is gone, and a death in the middle of a flush never leaves a save that cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.hpp"
#include "engine/Store.hpp"

namespace fs = std::filesystem;

namespace {

class StoreCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "curbside-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/save.db";
        log_.set_stream(nullptr);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs body in a child process; the body ends by dying (SIGKILL: no destructors, no
    // exit steps) or is killed by the test.
    template <class F>
    void in_dying_child(F body) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            body();
            _exit(1);  // a body must not return
        }
        child_ = pid;
    }
    void wait_child() {
        int status = 0;
        waitpid(child_, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die by a signal";
    }

    std::string folder_, path_;
    engine::Log log_;
    pid_t child_ = 0;
};

TEST_F(StoreCrashTest, FlushedWritesSurviveAKillAndUnflushedOnesAreGone) {
    in_dying_child([&] {
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store store;
        store.open(path_, log);
        store.set_int("Coins", 1400);
        store.set_string("name", "Deniz");
        store.flush();
        store.set_int("Coins", 99999);
        store.set_int("TruckLevelNum", 5);
        raise(SIGKILL);
    });
    wait_child();

    engine::Store store;
    ASSERT_TRUE(store.open(path_, log_));
    EXPECT_EQ(store.get_int("Coins"), 1400);
    EXPECT_EQ(store.get_string("name"), "Deniz");
    EXPECT_FALSE(store.has("TruckLevelNum"));
    EXPECT_TRUE(log_.lines().empty());
}

// The child flushes generation after generation of the same keys; the parent kills it at
// whatever point it has reached. Every key must then read from one and the same generation.
TEST_F(StoreCrashTest, AKillDuringFlushesLeavesOneWholeGeneration) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    constexpr int kKeys = 400;
    in_dying_child([&] {
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store store;
        store.open(path_, log);
        for (int generation = 1;; ++generation) {
            for (int k = 0; k < kKeys; ++k) store.set_int("k" + std::to_string(k), generation);
            store.flush();
            if (generation == 3) {
                char c = 'x';
                (void)!write(pipe_fds[1], &c, 1);
            }
        }
    });
    char c;
    ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
    kill(child_, SIGKILL);
    wait_child();
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    engine::Store store;
    ASSERT_TRUE(store.open(path_, log_));
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front().text;
    int generation = store.get_int("k0");
    EXPECT_GE(generation, 3);
    for (int k = 0; k < kKeys; ++k)
        ASSERT_EQ(store.get_int("k" + std::to_string(k)), generation) << "key k" << k;
}

// What the next open checks depends on how the last game left the file: a clean close (or a
// game that died before it wrote anything) leaves a file that was sound and is unchanged, so
// a quick check will do; a game that died after writing makes the next open check it whole.
TEST_F(StoreCrashTest, AGameThatDiedAfterWritingMakesTheNextOpenCheckTheWholeFile) {
    {
        engine::Store store;
        ASSERT_TRUE(store.open(path_, log_));
        store.set_int("Coins", 1400);
    }
    struct Case {
        const char* name;
        bool writes;  // the dying game flushes before it dies
        engine::SaveCheck expected;
    };
    const Case cases[] = {
        {"died after a flush", true, engine::SaveCheck::Full},
        {"died without writing", false, engine::SaveCheck::Quick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_dying_child([&] {
            engine::Log log;
            log.set_stream(nullptr);
            engine::Store store;
            store.open(path_, log);
            store.set_int("Coins", 1500);
            if (c.writes) store.flush();
            raise(SIGKILL);
        });
        wait_child();
        {
            engine::Store store;
            ASSERT_TRUE(store.open(path_, log_));
            EXPECT_EQ(store.check_on_open(), c.expected);
            EXPECT_EQ(store.get_int("Coins"), c.writes ? 1500 : 1400);
            store.set_int("Coins", 1400);
        }
        // Closed cleanly again.
        engine::Store store;
        ASSERT_TRUE(store.open(path_, log_));
        EXPECT_EQ(store.check_on_open(), engine::SaveCheck::Quick);
        EXPECT_EQ(store.get_int("Coins"), 1400);
    }
    EXPECT_TRUE(log_.lines().empty());
}

// A power cut in the middle of a flush leaves part of its writes at the end of the journal: a
// torn frame, or whole frames whose commit never reached the disk. The next open reads the
// last flush that returned, and does not take the save for a damaged one.
TEST_F(StoreCrashTest, APowerCutDuringAFlushLeavesTheLastFlushThatReturned) {
    struct Case {
        const char* name;
        bool second_returned;  // the cut fell after the second flush had returned
        // how much of the second flush's frames reached the disk, from 0 to 1
        double reached;
        const char* appended;  // torn bytes of a flush after it
    };
    const Case cases[] = {
        {"cut within the second flush's frames", false, 0.5, ""},
        {"cut just before the second flush's commit frame ends", false, 0.999, ""},
        {"a torn frame after the second flush", true, 1.0, "torn frame of a later flush"},
    };
    constexpr int kKeys = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        log_.clear();
        int sizes[2];
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        in_dying_child([&] {
            engine::Log log;
            log.set_stream(nullptr);
            engine::Store store;
            store.open(path_, log);
            for (int generation = 1; generation <= 2; ++generation) {
                for (int k = 0; k < kKeys; ++k) store.set_int("k" + std::to_string(k), generation);
                store.set_string("name", std::string(9000, static_cast<char>('0' + generation)));
                store.flush();
                struct stat wal;
                const int size = ::stat((path_ + "-wal").c_str(), &wal) == 0 ? wal.st_size : -1;
                (void)!write(pipe_fds[1], &size, sizeof size);
            }
            raise(SIGKILL);
        });
        ASSERT_EQ(read(pipe_fds[0], &sizes[0], sizeof sizes[0]), 4);
        ASSERT_EQ(read(pipe_fds[0], &sizes[1], sizeof sizes[1]), 4);
        wait_child();
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        ASSERT_GT(sizes[1], sizes[0]);
        const std::string wal_path = path_ + "-wal";
        fs::resize_file(wal_path, sizes[0] + static_cast<int>((sizes[1] - sizes[0]) * c.reached));
        std::ofstream(wal_path, std::ios::binary | std::ios::app) << c.appended;
        // The memory the running game shared its journal index through is gone too.
        fs::remove(path_ + "-shm");

        engine::Store store;
        ASSERT_TRUE(store.open(path_, log_));
        EXPECT_TRUE(log_.lines().empty()) << log_.lines().front().text;
        EXPECT_EQ(store.check_on_open(), engine::SaveCheck::Full);
        const int generation = c.second_returned ? 2 : 1;
        EXPECT_EQ(store.get_string("name"), std::string(9000, static_cast<char>('0' + generation)));
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(store.get_int("k" + std::to_string(k)), generation) << "key k" << k;
    }
}

}  // namespace
