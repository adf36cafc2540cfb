// A car level's lot, laid out round a car of `referenceLength` by `referenceWidth`, fitted on
// start to the vehicle the level's spawner placed: every distance from this object (the spot) to
// the objects below `lot` grows in proportion to the vehicle's length, so a truck meets the same
// bay, kerb gap or turn at its own scale and a car finds it as tight as it was drawn. Nothing
// shrinks. Parked cars (tag "Car") take the vehicle's length and width, so a truck parks between
// trucks; walls and kerbs (tag "Wall") grow along their length with the lot; cones keep their
// size. The vehicle standing at the start moves with it. The spot's own sensors are left as
// they are: they are sized for every vehicle.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class ParkingLotFit : public engine::Component {
  public:
    float referenceLength = 4.2f;  // metres: the vehicle the lot is drawn for
    float referenceWidth = 1.8f;
    std::vector<engine::ObjectRef> lot;  // containers whose children are fitted
    float scale = 1;                     // runtime: the factor the lot was fitted by

    void on_start() override;
    static void describe(engine::Schema<ParkingLotFit>& s);
};
