#include "garage/ImageLoader.hpp"

#include "engine/Runtime.hpp"
#include "sdk/Images.hpp"

void ImageLoader::on_start() { start_sequence("load_image", load_image()); }

engine::Sequence ImageLoader::load_image() {
    auto* images = runtime().service<sdk::Images>();
    if (!images) {
        log().error("No picture service; the plate image keeps its sprite");
        co_return;
    }
    path = images->plates_folder();
    if (!images->ensure_folder(path)) co_return;
    if (images->list(path).empty()) co_return;
    auto load = images->load(path, 0);
    auto loaded = [load] { return load->done; };
    co_await engine::until(loaded);
    if (!load->texture) co_return;
    // The whole picture, pivot at its lower-left corner, 100 pixels per unit: a sprite is
    // named after its texture, which carries the size.
    if (auto* image = Plate.get()) image->sprite = engine::Sprite{load->texture->name};
}

void ImageLoader::describe(engine::Schema<ImageLoader>& s) {
    s.field("Plate", &ImageLoader::Plate).field("path", &ImageLoader::path);
}
CURBSIDE_COMPONENT(ImageLoader)
