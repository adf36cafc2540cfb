// The flag grid of the profile: 52 flags; shape in PictureGrid.hpp.
#pragma once
#include "menus/PictureGrid.hpp"

struct FlagGrid {
    static constexpr int count = 52;
    static constexpr const char* log_text = "seçilen bayrak";
    static constexpr const char* key = "bayrak";
};

class flagselect final : public PictureGrid<FlagGrid> {};
