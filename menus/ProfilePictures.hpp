// Picking the sprite of a saved picture number from a scene's list: a number the list does
// not have (a save edited by hand, a list the scene left short) keeps what the image shows.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Log.hpp"
#include "engine/Widgets.hpp"

inline void show_picture(engine::Image* image, const std::vector<engine::Sprite>& sprites, int n,
                         std::string_view what, engine::Log& log) {
    if (!image) return;
    if (n < 0 || n >= static_cast<int>(sprites.size())) {
        log.error("No " + std::string(what) + " sprite number " + std::to_string(n) + " (" +
                  std::to_string(sprites.size()) + " in the list); the picture stays as it is");
        return;
    }
    image->sprite = sprites[static_cast<std::size_t>(n)];
}
