/*
 * Runs a plane level by checking the plane against the course once a frame. Each step takes time
 * off the clock, then looks in turn for a crash, the next ring, a finished landing and an expired
 * clock. `passed` is both the score and the index of the ring now shown. Win and Lose set `over`,
 * after which the frame step does nothing more.
 */
#include "mission/PlaneCourse.hpp"

#include <cmath>
#include <string>

#include "engine/Log.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

void PlaneCourse::describe(engine::Schema<PlaneCourse>& s) {
    s.field("plane", &PlaneCourse::plane)
        .field("rings", &PlaneCourse::rings)
        .field("landingZone", &PlaneCourse::landingZone)
        .field("timeLimit", &PlaneCourse::timeLimit)
        .field("timeText", &PlaneCourse::timeText)
        .field("ringsText", &PlaneCourse::ringsText)
        .field("finish", &PlaneCourse::finish)
        .field("failed", &PlaneCourse::failed)
        .field("continueButton", &PlaneCourse::continueButton)
        .field("lastLevelButton", &PlaneCourse::lastLevelButton)
        .field("lastLevel", &PlaneCourse::lastLevel)
        .field("passed", &PlaneCourse::passed)
        .field("timeLeft", &PlaneCourse::timeLeft)
        .field("over", &PlaneCourse::over);
}

namespace {

// A zone without an object or a box collider contains no point.
bool inside(const engine::ObjectRef& zone, engine::Vec3 p) {
    const engine::SceneObject* o = zone.get();
    if (!o) return false;
    const auto* box = o->get<engine::BoxCollider>();
    return box && box->contains(p);
}

}  // namespace

void PlaneCourse::on_start() {
    timeLeft = timeLimit;
    passed = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) engine::set_active(rings[i], i == 0);
    ShowRings();
    ShowTime();
}

void PlaneCourse::on_frame() {
    if (over) return;
    PlaneController* p = plane.get();
    if (!p) return;
    timeLeft -= time().delta;
    ShowTime();
    // Judged before the landing, so a plane that crashes inside the zone still loses.
    if (p->crashed) return Lose("crashed");

    const engine::Vec3 at = p->object().position();
    const int count = static_cast<int>(rings.size());
    // The count test comes first and keeps rings[passed] in range once the last ring is behind.
    if (passed < count && p->flying && inside(rings[passed], at)) {
        engine::set_active(rings[passed], false);
        passed += 1;
        if (passed < count) engine::set_active(rings[passed], true);
        log().info("Ring " + std::to_string(passed) + " of " + std::to_string(count));
        ShowRings();
    }
    // `landings` must be above 0, so merely standing in the zone does not win. This comes before
    // the clock test: a landing on the very frame the time runs out still counts.
    if (passed >= count && !p->flying && p->landings > 0 && inside(landingZone, at)) return Win();
    if (timeLeft <= 0) Lose("out of time");
}

void PlaneCourse::ShowTime() {
    // Rounded up, so 0.2 s left reads 1; the max keeps an overrun from showing as a negative
    // number.
    if (auto* t = timeText.get())
        t->text =
            "Time " + std::to_string(static_cast<int>(std::ceil(std::max(0.f, timeLeft)))) + " s";
}

void PlaneCourse::ShowRings() {
    if (auto* t = ringsText.get())
        t->text = "Rings " + std::to_string(passed) + "/" + std::to_string(rings.size());
}

void PlaneCourse::Win() {
    over = true;
    if (auto* p = plane.get()) p->canControl = false;
    engine::set_active(continueButton, !lastLevel);
    engine::set_active(lastLevelButton, lastLevel);
    engine::set_active(finish, true);
    log().info("Plane level won");
}

void PlaneCourse::Lose(const char* why) {
    over = true;
    if (auto* p = plane.get()) p->canControl = false;
    engine::set_active(failed, true);
    log().info(std::string("Plane level failed: ") + why);
}

CURBSIDE_COMPONENT(PlaneCourse)
