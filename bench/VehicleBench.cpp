// The shipped city with the player's car driving (gas held, steering now and then) and 100
// more cars on the city's lanes, at 60 frames a second:
//   BM_CityTraffic          the 100 cars are the population's traffic cars (lane followers);
//   BM_CityControllerCars   the 100 cars are vehicle-controller cars driving themselves along
//                           the same lanes on the physics world, as the player's car does;
//   BM_ControllerStep       what the controller itself costs in that city: one physics step's
//                           tyre forces and one frame step for each of the 101 vehicles,
//                           reported per vehicle as us_per_vehicle (a figure in
//                           microseconds, printed with the library's "s"; the budget is 5).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "sdk/TrafficVehicles.hpp"
#include "sdk/VehicleController.hpp"

namespace {

using engine::json;

constexpr int kCars = 100;
constexpr float kFrame = 1.0f / 60;

// The source tree's scenes, found from this file's own place in it.
std::string scenes_folder() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/bench/")) + "/scenes";
}

std::unique_ptr<engine::Runtime> city(bool controller_cars, std::string& errors) {
    auto rt = std::make_unique<engine::Runtime>();
    rt->log().set_stream(nullptr);
    engine::install_extensions(*rt, engine::RunMode::Scenario);
    rt->set_scenes_folder(scenes_folder());
    if (!rt->load_project() || !rt->load_scene_now("sehir", errors)) return nullptr;
    rt->run_frame(kFrame);
    std::vector<TrafficLane*> lanes = rt->find_components<TrafficLane>();
    if (lanes.empty()) {
        errors = "no lanes in the city";
        return nullptr;
    }
    for (int i = 0; i < kCars; ++i) {
        TrafficLane& lane = *lanes[i % lanes.size()];
        int n = lane.size();
        int at = (i / static_cast<int>(lanes.size())) % n;
        engine::Vec3 a = lane.points[at], b = lane.points[(at + 1) % n];
        float t = 0.5f;
        engine::Vec3 p = a + (b - a) * t;
        engine::SceneObject& car = rt->create_object("BenchCar" + std::to_string(i));
        car.set_tag("Car");
        car.set_position(p);
        auto& box = car.add<engine::BoxCollider>();
        box.set_size({1.8f, 1.6f, 4.2f});
        if (controller_cars) {
            auto& body = car.add<engine::Rigidbody>();
            body.set_mass(1200);
            auto& vc = car.add<VehicleController>();
            vc.canControl = false;
            vc.autoDrive = true;
            vc.route = lane.points;
            vc.routeIndex = (at + 1) % n;
            vc.routeSpeed = 40;
        } else {
            auto& body = car.add<engine::Rigidbody>();
            body.set_kinematic(true);
            auto& follower = car.add<TrafficCar>();
            follower.lane = engine::Ref<TrafficLane>(&lane);
            follower.pointIndex = (at + 1) % n;
            follower.maxSpeed = 11;
        }
    }
    rt->input().queue_down("Up");
    return rt;
}

// The player steers a little every few seconds, so the car does not just run into a wall.
void drive(engine::Runtime& rt, int frame) {
    if (frame % 240 == 0) rt.input().queue_down("Right");
    if (frame % 240 == 30) rt.input().queue_up("Right");
}

void run_city(benchmark::State& state, bool controller_cars) {
    std::string errors;
    auto rt = city(controller_cars, errors);
    if (!rt) {
        state.SkipWithError(errors.c_str());
        return;
    }
    int frame = 0;
    for (int i = 0; i < 120; ++i) {
        drive(*rt, frame++);
        rt->run_frame(kFrame);
    }
    for (auto _ : state) {
        drive(*rt, frame++);
        rt->run_frame(kFrame);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CityTraffic(benchmark::State& state) { run_city(state, false); }
void BM_CityControllerCars(benchmark::State& state) { run_city(state, true); }

void BM_ControllerStep(benchmark::State& state) {
    std::string errors;
    auto rt = city(true, errors);
    if (!rt) {
        state.SkipWithError(errors.c_str());
        return;
    }
    for (int i = 0; i < 120; ++i) rt->run_frame(kFrame);
    std::vector<VehicleController*> vehicles = rt->find_components<VehicleController>();
    const float dt = rt->time().fixed_delta;
    for (auto _ : state) {
        for (VehicleController* v : vehicles) {
            v->fixed_step(dt);
            v->on_frame();
        }
    }
    state.counters["vehicles"] = static_cast<double>(vehicles.size());
    state.counters["us_per_vehicle"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(vehicles.size()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CityTraffic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityControllerCars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
