// What the reliability campaigns share: scratch folders, seeded randomness and a size that a
// long local run can raise through the environment.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace campaign {

namespace fs = std::filesystem;

// A count from the environment (CURBSIDE_KILLS=5000 ...), else the default CI runs.
inline long count_from_env(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0) ? value : fallback;
}

// A fresh folder under the temporary folder, removed when the fixture ends.
class ScratchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "curbside-campaign-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Folders a case made read-only must be writable again to be removed.
        for (auto it = fs::recursive_directory_iterator(folder_, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

}  // namespace campaign
