#include "menus/Parallax.hpp"

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

void Parallax::on_frame() {
    // Worked out from the total game time, not added up per frame, so the frame rate does not
    // affect it: start 0 and speed 0.5 give 5 after 10 seconds.
    offset.x = start + static_cast<float>(time().time) * speed;
    auto* image = object().get<engine::Image>();
    if (!image || !image->material) return;
    image->material->offset_x = offset.x;
    image->material->offset_y = offset.y;
}

void Parallax::describe(engine::Schema<Parallax>& s) {
    s.field("speed", &Parallax::speed)
        .field("start", &Parallax::start)
        .field("offset", &Parallax::offset);
}
CURBSIDE_COMPONENT(Parallax)
