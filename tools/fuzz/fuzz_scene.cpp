// Feeds one input to the scene and template loader three ways: as a scene file (loaded over
// the shipped project, then two frames run), as a template file (loaded and instantiated)
// and as the project's assets.json. A bad input must end in error lines, never in a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "tests/ShippedProject.hpp"
#include "tools/fuzz/FuzzSupport.hpp"

namespace {

std::unique_ptr<engine::Runtime> make_runtime(const std::string& scenes_folder) {
    auto rt = std::make_unique<engine::Runtime>();
    rt->log().set_stream(nullptr);
    rt->set_scenes_folder(scenes_folder);
    rt->app().set_setting("data", fuzz::source_data().string());
    return rt;
}

void as_scene(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::scratch() / "scene.json";
    fuzz::write_file(file, data, size);
    auto rt = shipped::runtime();
    std::string errors;
    if (rt->load_scene_file_now(file.string(), "fuzz", errors)) {
        rt->run_frame(0.02f);
        rt->run_frame(0.02f);
    }
}

// A scenes folder of its own: the input as its only template, or as its assets.json.
void as_project_file(const std::uint8_t* data, std::size_t size, bool is_template) {
    const auto folder = fuzz::scratch() / "project";
    fuzz::fs::remove_all(folder);
    fuzz::fs::create_directories(folder / "templates");
    fuzz::write_file(folder / "build.json",
                     reinterpret_cast<const std::uint8_t*>("{\"scenes\":[]}"), 13);
    if (is_template) {
        const auto assets = fuzz::source_data() / "scenes" / "assets.json";
        fuzz::fs::copy_file(assets, folder / "assets.json");
        fuzz::write_file(folder / "templates" / "Fuzz.json", data, size);
    } else {
        fuzz::write_file(folder / "assets.json", data, size);
    }
    auto rt = make_runtime(folder.string());
    rt->load_project();
    engine::install_extensions(*rt, engine::RunMode::Scenario);
    std::vector<std::string> names;
    for (const auto& [name, tree] : rt->assets().templates()) names.push_back(name);
    for (const auto& name : names) rt->instantiate(engine::TemplateRef{name});
    if (!names.empty()) rt->run_frame(0.02f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    as_scene(data, size);
    as_project_file(data, size, true);
    as_project_file(data, size, false);
    return 0;
}
