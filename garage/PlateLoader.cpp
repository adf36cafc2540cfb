/*
 * Starts a sequence that asks the picture service for one file of the plate folder, waits until
 * the load reports done, then writes the texture's name into the material of each plate. Without a
 * service, a valid index or a texture it ends early and the materials stay untouched.
 */
#include "garage/PlateLoader.hpp"

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "sdk/Images.hpp"

void PlateLoader::on_start() { start_sequence("load_plate", load_plate()); }

engine::Sequence PlateLoader::load_plate() {
    auto* images = runtime().service<sdk::Images>();
    if (!images) {
        log().error("No picture service; the plates keep their texture");
        co_return;
    }
    path = images->plates_folder();
    // Tested before the cast below, which would turn -1 into a huge std::size_t.
    if (FileIndex < 0) co_return;
    auto load = images->load(path, static_cast<std::size_t>(FileIndex));
    auto loaded = [load] { return load->done; };
    co_await engine::until(loaded);
    if (!load->texture) co_return;
    for (const auto* target : {&target1, &target2}) {
        auto* plate = target->get();
        auto* renderer = plate ? plate->get<engine::MeshRenderer>() : nullptr;
        if (renderer && renderer->material())
            renderer->material()->main_texture = load->texture->name;
    }
}

void PlateLoader::describe(engine::Schema<PlateLoader>& s) {
    s.field("target1", &PlateLoader::target1)
        .field("target2", &PlateLoader::target2)
        .field("FileIndex", &PlateLoader::FileIndex)
        .field("path", &PlateLoader::path);
}
CURBSIDE_COMPONENT(PlateLoader)
