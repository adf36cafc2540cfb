/*
 * Moves Vehicle to a randomly drawn spawn place on creation, leaving it alone if the list is empty
 * or a reference is unset.
 */
#include "mission/onlinegorev.hpp"

#include <cstring>
#include <random>

#include "engine/Runtime.hpp"

void onlinegorev::describe(engine::Schema<onlinegorev>& s) {
    s.field("Spawnyerler", &onlinegorev::Spawnyerler).field("Vehicle", &onlinegorev::Vehicle);
}

int onlinegorev_draw(std::uint64_t seed, int count) {
    // seed_seq works on 32-bit words, so both halves are passed.
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
    std::mt19937 random(seq);
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

void onlinegorev::on_create() { gorevver(); }

void onlinegorev::gorevver() {
    const int n = static_cast<int>(Spawnyerler.size());
    // With no places the draw's upper bound would be -1, below its lower bound.
    if (n == 0) return;
    std::uint64_t clock = 0;
    const double now = time().unscaled_time;
    std::memcpy(&clock, &now, sizeof clock);
    const std::uint64_t seed = clock ^ (static_cast<std::uint64_t>(time().frame) << 1);
    engine::SceneObject* place = Spawnyerler[onlinegorev_draw(seed, n)].get();
    if (place && Vehicle) Vehicle->set_position(place->position());
}

CURBSIDE_COMPONENT(onlinegorev)
