// A random start: when the mission is created, its vehicle (or any object the scene names)
// is put at one of the spawn places, drawn uniformly. Its rotation stays as it was.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class onlinegorev : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Spawnyerler;  // spawn places
    engine::ObjectRef Vehicle;

    void on_create() override;
    void gorevver();
    static void describe(engine::Schema<onlinegorev>& s);
};

// The draw: an index from 0 to count - 1 from the seed. The game seeds it with the frame
// and the time the mission is created at, so each start differs and a replayed run repeats.
int onlinegorev_draw(std::uint64_t seed, int count);
