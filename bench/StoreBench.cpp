// The saved-state store with 100,000 keys, beside the simplest whole-file alternative: the
// same keys written as one JSON file (temp file, fsync, rename) and read back.
//
//   StoreFlushBesideRewrite  one changed key, then a flush; and the whole file rewritten,
//                            in turns. flush_ms and rewrite_ms are medians, ratio their
//                            quotient
//   StoreOpen                opening a save the game closed cleanly (quick check) and one
//                            it did not (whole check); open_ms; json_read_ms reads and
//                            parses the JSON file of the same keys
//
// The files live in CURBSIDE_BENCH_DIR (bench/run.sh points it at the build folder), or in
// the current folder: /tmp may be a memory file system, whose fsync costs nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/JsonText.hpp"
#include "engine/Log.hpp"
#include "engine/Store.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 100000;

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// A folder of its own, removed at the end.
struct Scratch {
    fs::path folder;
    Scratch() {
        const char* base = std::getenv("CURBSIDE_BENCH_DIR");
        std::string pattern =
            (fs::absolute(base && *base ? base : ".") / "curbside-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder = pattern;
    }
    ~Scratch() {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
};

// Keys shaped like the game's own: composite words and numbers, ints mostly, some floats
// and strings.
void fill(engine::Store& store) {
    for (int i = 0; i < kKeys; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0:
                store.set_float("TruckSeconds" + n, static_cast<float>(i) * 0.25f);
                break;
            case 1:
                store.set_string("PlayerName" + n, "Deniz " + n);
                break;
            default:
                store.set_int(std::to_string(i % 10) + "Ring" + n, 3);
                break;
        }
    }
}

void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Every key as {"key": [type, value], ...}, written the way a careful whole-file save is:
// to a temp file, synced, then renamed over the old one.
bool rewrite_json(const engine::Store& store, const fs::path& path) {
    std::string out;
    out.reserve(static_cast<std::size_t>(kKeys) * 40);
    out += '{';
    bool first = true;
    char number[32];
    for (const auto& [key, value] : store.entries()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ":[";
        out += static_cast<char>('0' + value.index());
        out += ',';
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            out.append(number, std::to_chars(number, number + sizeof number, *i).ptr);
        } else if (const auto* f = std::get_if<float>(&value)) {
            out.append(number, std::to_chars(number, number + sizeof number, *f).ptr);
        } else {
            append_json_string(out, std::get<std::string>(value));
        }
        out += ']';
    }
    out += '}';
    const fs::path temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

void StoreFlushBesideRewrite(benchmark::State& state) {
    Scratch scratch;
    engine::Log log;
    log.set_stream(nullptr);
    engine::Store store;
    if (scratch.folder.empty() || !store.open((scratch.folder / "save.db").string(), log)) {
        state.SkipWithError("cannot make the save");
        return;
    }
    fill(store);
    store.flush();
    const fs::path json_path = scratch.folder / "save.json";
    std::vector<double> flushes, rewrites;
    std::int32_t coins = 0;
    // In runs of their own: a flush right after a rewrite waits for the disk to finish with
    // the rewrite's megabytes, which says nothing about the flush.
    constexpr int kFlushes = 20, kRewrites = 2;
    for (auto _ : state) {
        for (int i = 0; i < kFlushes; ++i) {
            store.set_int("2Ring50002", ++coins);
            const auto start = clock_type::now();
            const bool flushed = store.flush();
            flushes.push_back(ms_since(start));
            if (!flushed) {
                state.SkipWithError("a flush failed");
                return;
            }
        }
        for (int i = 0; i < kRewrites; ++i) {
            const auto start = clock_type::now();
            const bool rewritten = rewrite_json(store, json_path);
            rewrites.push_back(ms_since(start));
            if (!rewritten) {
                state.SkipWithError("a rewrite failed");
                return;
            }
        }
    }
    const double flush = median(flushes), rewrite = median(rewrites);
    state.counters["flush_ms"] = flush;
    state.counters["rewrite_ms"] = rewrite;
    state.counters["ratio"] = flush > 0 ? rewrite / flush : 0;
    state.counters["keys"] = static_cast<double>(store.entries().size());
}
BENCHMARK(StoreFlushBesideRewrite)->Unit(benchmark::kMillisecond)->Iterations(10);

// Marks the save as not closed cleanly, as a game that died after writing leaves it.
bool mark_unclean(const fs::path& path) {
    sqlite3* db = nullptr;
    bool ok =
        sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE session SET clean = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// range(0): 1 opens a save closed cleanly, 0 one that was not.
void StoreOpen(benchmark::State& state) {
    const bool clean = state.range(0) == 1;
    Scratch scratch;
    engine::Log log;
    log.set_stream(nullptr);
    const fs::path path = scratch.folder / "save.db";
    const fs::path json_path = scratch.folder / "save.json";
    {
        engine::Store store;
        if (scratch.folder.empty() || !store.open(path.string(), log)) {
            state.SkipWithError("cannot make the save");
            return;
        }
        fill(store);
        store.flush();
        rewrite_json(store, json_path);
    }
    std::vector<double> opens, json_reads;
    std::size_t keys = 0;
    bool checked_as_expected = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (!clean && !mark_unclean(path)) {
            state.SkipWithError("cannot mark the save");
            return;
        }
        auto store = std::make_unique<engine::Store>();
        state.ResumeTiming();
        auto start = clock_type::now();
        const bool opened = store->open(path.string(), log);
        opens.push_back(ms_since(start));
        state.PauseTiming();
        keys = store->entries().size();
        checked_as_expected =
            checked_as_expected &&
            store->check_on_open() == (clean ? engine::SaveCheck::Quick : engine::SaveCheck::Full);
        store.reset();
        if (!opened) {
            state.SkipWithError("cannot open the save");
            return;
        }
        start = clock_type::now();
        nlohmann::json parsed;
        std::string error;
        engine::read_json_file(json_path.string(), parsed, error);
        json_reads.push_back(ms_since(start));
        state.ResumeTiming();
    }
    if (!checked_as_expected) state.SkipWithError("the save was not checked as expected");
    state.counters["open_ms"] = median(opens);
    state.counters["json_read_ms"] = median(json_reads);
    state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(StoreOpen)
    ->ArgName("closed_cleanly")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
