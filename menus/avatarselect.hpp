// The avatar grid of the profile: 14 avatars; shape in PictureGrid.hpp.
#pragma once
#include "menus/PictureGrid.hpp"

struct AvatarGrid {
    static constexpr int count = 14;
    static constexpr const char* log_text = "seçilen avatar";
    static constexpr const char* key = "avatar";
};

class avatarselect final : public PictureGrid<AvatarGrid> {};
