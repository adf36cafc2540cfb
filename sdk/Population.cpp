#include "sdk/Population.hpp"

#include <algorithm>

#include "sdk/TrafficVehicles.hpp"

namespace sdk {

CrossingSide* crossing_side_on(const engine::SceneObject* object) {
    if (!object) return nullptr;
    for (const auto& c : object->components())
        if (auto* side = dynamic_cast<CrossingSide*>(c.get())) return side;
    return nullptr;
}

Population& Population::of(engine::Runtime& rt) {
    if (auto* p = rt.service<Population>()) return *p;
    auto p = std::make_shared<Population>();
    rt.set_service<Population>(p);
    return *p;
}

void Population::add_side(CrossingSide* side) {
    if (std::find(sides_.begin(), sides_.end(), side) == sides_.end()) sides_.push_back(side);
}

void Population::remove_side(CrossingSide* side) { std::erase(sides_, side); }

CrossingSide* Population::nearest_side(engine::Vec3 point, float max_distance) const {
    CrossingSide* best = nullptr;
    float best_distance = max_distance;
    for (CrossingSide* side : sides_) {
        float d = engine::distance(point, side->side_position());
        if (d > best_distance) continue;
        best = side;
        best_distance = d;
    }
    return best;
}

void Population::add_vehicle(engine::Component* v) {
    if (std::find(vehicles_.begin(), vehicles_.end(), v) == vehicles_.end()) vehicles_.push_back(v);
}

void Population::remove_vehicle(engine::Component* v) { std::erase(vehicles_, v); }

void Population::record(Violation v) { violations_.push_back(std::move(v)); }

void mark_inside_junction(const engine::Contact& contact, bool inside) {
    const std::string& tag = contact.other_tag();
    if (tag == "Car") {
        if (auto* car = find_up<TrafficCar>(contact.other_object)) car->insideJunction = inside;
    } else if (tag == "Bcycle") {
        if (auto* rider = find_up<BicycleRider>(contact.other_object)) rider->insideJunction = inside;
    }
}

}  // namespace sdk
