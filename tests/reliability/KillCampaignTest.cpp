// The kill campaign: a child process flushes changing values to the save in a loop and is
// killed with SIGKILL at a seeded moment, again and again on the same save. After every
// kill the save opens as it is, passes SQLite's integrity check and holds, whole, the
// generation of values whose flush had returned before the kill (or the one being flushed).
//
// CURBSIDE_KILLS raises the number of kills for a long run (docs/reliability.md).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "engine/Log.hpp"
#include "engine/Store.hpp"
#include "tests/reliability/Campaign.hpp"

namespace {

constexpr int kIntKeys = 40;

// The values of generation g: ints, a float, a string whose length changes, and a key that
// is there only in odd generations (a deletion every other flush).
void write_generation(engine::Store& store, std::int32_t g) {
    store.set_int("generation", g);
    for (int k = 0; k < kIntKeys; ++k) store.set_int("k" + std::to_string(k), g * (k + 1));
    store.set_float("half", static_cast<float>(g) / 2);
    store.set_string("text", std::string(static_cast<std::size_t>(g * 37 % 4000), 'x') + "#" +
                                 std::to_string(g));
    if (g % 2) {
        store.set_int("odd", g);
    } else {
        store.delete_key("odd");
    }
}

// Empty when the store holds generation g whole, else what is off.
std::string check_generation(const engine::Store& store, std::int32_t g) {
    for (int k = 0; k < kIntKeys; ++k) {
        const std::string key = "k" + std::to_string(k);
        if (store.get_int(key) != g * (k + 1))
            return key + " is not of generation " + std::to_string(g);
    }
    if (store.get_float("half") != static_cast<float>(g) / 2) return "half is off";
    const std::string text =
        std::string(static_cast<std::size_t>(g * 37 % 4000), 'x') + "#" + std::to_string(g);
    if (g > 0 && store.get_string("text") != text) return "text is off";
    if (store.has("odd") != (g % 2 == 1)) return "odd is there in the wrong generation";
    if (g % 2 && store.get_int("odd") != g) return "odd is off";
    return {};
}

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        } else {
            verdict = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return verdict;
}

// The child: opens the save, says so, then flushes generation after generation, telling
// the parent each one that returned. It never ends by itself.
[[noreturn]] void flush_forever(const std::string& path, int report_fd) {
    engine::Log log;
    log.set_stream(nullptr);
    engine::Store store;
    if (!store.open(path, log) || !log.lines().empty()) _exit(3);
    std::int32_t g = store.get_int("generation");
    (void)!write(report_fd, &g, sizeof g);
    for (;;) {
        write_generation(store, ++g);
        store.flush();
        if (store.has_pending()) _exit(4);
        (void)!write(report_fd, &g, sizeof g);
    }
}

// Kills a child still running when a check gives up on it.
struct ChildGuard {
    pid_t pid = 0;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class KillCampaign : public campaign::ScratchTest {};

TEST_F(KillCampaign, EverySaveOpensWholeAndHoldsEveryFlushThatReturned) {
    const long kills = campaign::count_from_env("CURBSIDE_KILLS", 200);
    const std::string path = (folder_ / "save.db").string();
    std::mt19937 random(15);
    // The moment of a kill: after a seeded number of flushes have returned (0 to 3), and then
    // a seeded share of one more flush's time (up to one and a half), so kills land before,
    // inside and right after commits. A flush's time is measured as the campaign goes, as it
    // differs from disk to disk.
    std::uniform_int_distribution<int> flushes_before(0, 3);
    std::uniform_real_distribution<double> share_of_a_flush(0.0, 1.5);
    double flush_us = 2000;
    std::int32_t saved = 0;  // the generation the save held before this child
    long acknowledged = 0;   // flushes that returned over the whole campaign

    for (long kill = 0; kill < kills; ++kill) {
        const int wait_for = flushes_before(random);
        const double share = share_of_a_flush(random);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            flush_forever(path, fds[1]);
        }
        ChildGuard guard{child};
        close(fds[1]);
        std::int32_t opened_at = -1;
        ASSERT_EQ(read(fds[0], &opened_at, sizeof opened_at), (ssize_t)sizeof opened_at)
            << "kill " << kill << ": the child could not open the save";
        ASSERT_EQ(opened_at, saved) << "kill " << kill;
        std::int32_t last = saved, g = 0;
        auto previous = std::chrono::steady_clock::now();
        for (int i = 0; i < wait_for; ++i) {
            ASSERT_EQ(read(fds[0], &g, sizeof g), (ssize_t)sizeof g) << "kill " << kill;
            last = g;
            ++acknowledged;
            const auto now = std::chrono::steady_clock::now();
            const double us = std::chrono::duration<double, std::micro>(now - previous).count();
            flush_us = 0.8 * flush_us + 0.2 * us;
            previous = now;
        }
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(static_cast<long>(share * flush_us));
        while (std::chrono::steady_clock::now() < until) {
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        guard.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "kill " << kill << ": the child ended by itself, status " << status;
        while (read(fds[0], &g, sizeof g) == (ssize_t)sizeof g) {
            last = g;
            ++acknowledged;
        }
        close(fds[0]);

        ASSERT_EQ(integrity(path), "ok") << "kill " << kill;
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store store;
        ASSERT_TRUE(store.open(path, log)) << "kill " << kill;
        ASSERT_TRUE(log.lines().empty()) << "kill " << kill << ": " << log.lines().front().text;
        const std::int32_t found = store.get_int("generation");
        // Every flush that returned is there; the one under way may or may not be.
        ASSERT_TRUE(found == last || found == last + 1)
            << "kill " << kill << ": the save holds generation " << found << ", flush " << last
            << " had returned";
        ASSERT_EQ(check_generation(store, found), "") << "kill " << kill;
        saved = found;
    }
    RecordProperty("flushes", static_cast<int>(acknowledged));
}

}  // namespace
