/*
 * Recounts the people below this object every frame and turns that count, the rifle's state and
 * the clock into one verdict. The count is not carried over between frames, so a target only has
 * to set its own `down` flag. The first verdict stands, because end sets `over` and the frame step
 * then returns at once.
 */
#include "mission/SniperMission.hpp"

#include <cmath>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperTarget.hpp"

void SniperMission::describe(engine::Schema<SniperMission>& s) {
    s.field("scope", &SniperMission::scope)
        .field("timeLimit", &SniperMission::timeLimit)
        .field("timeText", &SniperMission::timeText)
        .field("targetsText", &SniperMission::targetsText)
        .field("finish", &SniperMission::finish)
        .field("failmenu", &SniperMission::failmenu)
        .field("reasonText", &SniperMission::reasonText)
        .field("title", &SniperMission::title)
        .field("titleText", &SniperMission::titleText);
}

void SniperMission::on_create() {
    timeLeft = timeLimit;
    // An empty title leaves the text as the scene has it.
    if (auto* t = titleText.get(); t && !title.empty()) t->text = title;
}

void SniperMission::on_frame() {
    if (over) return;
    timeLeft -= time().delta;
    std::vector<SniperTarget*> people;
    object().get_all_in_children(people, true);
    int left = 0;
    bool civilian_hit = false;
    for (auto* p : people) {
        if (p->civilian)
            civilian_hit = civilian_hit || p->down;
        else if (!p->down)
            ++left;
    }
    if (auto* t = timeText.get())
        t->text = "Time " + std::to_string(static_cast<int>(std::ceil(std::max(timeLeft, 0.0f))));
    if (auto* t = targetsText.get()) t->text = "Targets " + std::to_string(left);

    // The order settles ties. A civilian hit loses even when the last target is down too, and a
    // last round that drops the last target wins, since ammunition and clock are looked at
    // afterwards. With no targets at all, `left` is 0 and the level is won.
    if (civilian_hit) return end(false, "A civilian was hit");
    if (left == 0) return end(true, "");
    if (auto* s = scope.get(); s && s->empty()) return end(false, "Out of ammunition");
    if (timeLeft <= 0) return end(false, "Time is up");
}

void SniperMission::end(bool won, const char* why) {
    over = true;
    if (auto* s = scope.get()) s->set_enabled(false);
    log().info(won ? "sniper level won" : std::string("sniper level lost: ") + why);
    if (auto* t = reasonText.get(); t && !won) t->text = why;
    engine::set_active(won ? finish : failmenu, true);
}

CURBSIDE_COMPONENT(SniperMission)
