// Writes one input to a file and opens it as the save: whatever the bytes, the store opens
// it or moves it aside and starts fresh, and a store that opened saves and reads back a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Log.hpp"
#include "engine/Store.hpp"
#include "tools/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::scratch() / "save";
    fuzz::fs::create_directories(folder);
    fuzz::clear_folder(folder);
    const auto path = (folder / "save.db").string();
    fuzz::write_file(path, data, size);

    engine::Log log;
    log.set_stream(nullptr);
    {
        engine::Store store;
        if (!store.open(path, log)) return 0;
        for (const auto& [key, value] : store.entries()) (void)key, (void)value;
        store.set_int("Coins", 1400);
        store.set_string("name", "fuzz");
        store.flush();
        if (store.has_pending()) return 0;  // a failed save is logged and kept, not lost
    }
    engine::Store again;
    if (!again.open(path, log)) std::abort();
    if (again.get_int("Coins") != 1400 || again.get_string("name") != "fuzz") std::abort();
    return 0;
}
