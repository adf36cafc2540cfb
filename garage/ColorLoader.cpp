/*
 * Looks up the number stored under "TruckColor" + CarID and copies that palette entry into the
 * material; a number outside the bounds or a missing material changes nothing.
 */
#include "garage/ColorLoader.hpp"

#include "engine/Log.hpp"
#include "engine/Store.hpp"

void ColorLoader::on_start() {
    int n = store().get_int("TruckColor" + CarID);
    if (n >= 0 && n < kPaints && n < static_cast<int>(Colors.size()) && mat) mat->color = Colors[n];
    log().info("yüklenen boya no" + std::to_string(n));
}

void ColorLoader::describe(engine::Schema<ColorLoader>& s) {
    s.field("Colors", &ColorLoader::Colors)
        .field("mat", &ColorLoader::mat)
        .field("CarID", &ColorLoader::CarID);
}
CURBSIDE_COMPONENT(ColorLoader)
