/*
 * Lists the component's four fields in its schema and passes them to the drift report function
 * once a frame.
 */
#include "sdk/SlideReporter.hpp"

void SlideReporter::describe(engine::Schema<SlideReporter>& s) {
    s.field("manager", &SlideReporter::manager)
        .field("sliding", &SlideReporter::sliding)
        .field("speed", &SlideReporter::speed)
        .field("reported", &SlideReporter::reported);
}
CURBSIDE_COMPONENT(SlideReporter)

void SlideReporter::on_frame() { sdk::report_slide(manager.get(), reported, sliding, speed); }
