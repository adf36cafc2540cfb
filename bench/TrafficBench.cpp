// Frames per second of a city of many light-controlled junctions with their traffic and
// walkers: each junction a four-way standard junction with four light pairs, four sides, two
// looping lanes of cars and a ring of walkers crossing all four crosswalks.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Runtime.hpp"

namespace {

using engine::json;

// One light of a view, drawn with the two materials "Body" and "Glass". Both are named as text
// here, so BM_CityFrames adds them to the assets before it loads the scene.
json lamp(const char* name) {
    return {{"name", name},
            {"components",
             json::array({{{"type", "MeshRenderer"}, {"materials", {"Body", "Glass"}}}})}};
}

// A car light with its four lamps as children. The view finds the lamps by their full path from
// the scene's root, so `path` has to be the full path of the object this one is put under: path
// "J0" and name "LightN" give "J0/LightN/G" for the green lamp. Renaming a lamp below means
// changing the path above it too.
json car_view(const std::string& path, const std::string& name) {
    std::string p = path + "/" + name;
    return {{"name", name},
            {"components", json::array({{{"type", "ViewCarSemaphore"},
                                         {"mshG", p + "/G"},
                                         {"mshR", p + "/R"},
                                         {"mshY", p + "/Y"},
                                         {"mshA", p + "/A"}}})},
            {"children", json::array({lamp("G"), lamp("R"), lamp("Y"), lamp("A")})}};
}

// The walkers' counterpart of car_view, under the same path rule but with two lamps, G and R.
json people_view(const std::string& path, const std::string& name) {
    std::string p = path + "/" + name;
    return {
        {"name", name},
        {"components",
         json::array({{{"type", "ViewPeopleSemaphore"}, {"mshG", p + "/G"}, {"mshR", p + "/R"}}})},
        {"children", json::array({lamp("G"), lamp("R")})}};
}

// Turns x, z pairs measured from a junction's centre into the scene's own [x, y, z] points, with y
// at 0. Lanes and rings are roots with no parent to shift them, so the centre is added here: with
// ox = 100, the pair {-2.5, 40} becomes [97.5, 0, 40] in the first row.
json pts(float ox, float oz, std::initializer_list<std::pair<float, float>> l) {
    json out = json::array();
    for (auto [x, z] : l) out.push_back({ox + x, 0, oz + z});
    return out;
}

// One junction at (ox, oz), its lanes, cars and walkers appended to the scene's roots.
void junction(json& objects, int i, float ox, float oz) {
    // The index keeps names apart between junctions. Paths, lanes and rings are all looked up by
    // names built on this prefix.
    std::string j = "J" + std::to_string(i);
    const char* dirs[] = {"N", "S", "E", "W"};
    // In the same order as dirs, since both are indexed by k below: north is +z, east is +x. These
    // are offsets from the junction, which is the sides' parent, so ox and oz are not added.
    const float side_pos[4][2] = {{0, 8}, {0, -8}, {8, 0}, {-8, 0}};
    json children = json::array();
    for (const char* d : dirs) children.push_back(car_view(j, std::string("Light") + d));
    for (const char* d : dirs) children.push_back(people_view(j, std::string("Ped") + d));
    // One trigger for each side, tied by path to the car light and the walkers' light of the same
    // direction. The box is long across the road: 10 along x for N and S, 10 along z for E and W.
    for (int k = 0; k < 4; ++k) {
        std::string d = dirs[k];
        bool ns = k < 2;
        children.push_back(
            {{"name", "Side" + d},
             {"position", {side_pos[k][0], 0, side_pos[k][1]}},
             {"components", json::array({{{"type", "BoxCollider"},
                                          {"isTrigger", true},
                                          {"size", ns ? json{10, 1, 3} : json{3, 1, 10}}},
                                         {{"type", "SemaphoreMovementSide"},
                                          {"carSemaphores", {j + "/Light" + d}},
                                          {"peopleSemaphores", {j + "/Ped" + d}}}})}});
    }
    objects.push_back(
        {{"name", j},
         {"position", {ox, 0, oz}},
         {"components",
          json::array(
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {10, 1, 10}}},
               {{"type", "StandardSemaphoreSystem"},
                {"greenTime", 8},
                {"yellowTime", 2},
                {"redTime", 3},
                {"peopleTime", 6},
                {"flickRate", 0.5},
                {"maxFlickCount", 3},
                {"arrowTime", 4},
                {"blockFirstWay", true},
                {"firstWayCarLights", {j + "/LightN", j + "/LightS"}},
                {"secondWayCarLights", {j + "/LightE", j + "/LightW"}},
                {"allPeopleLights", {j + "/PedN", j + "/PedS", j + "/PedE", j + "/PedW"}}}})},
         {"children", children}});

    // s1 and s2 are indexes into points, and each pairs with the side named after it: the car
    // stops at point s1 for side d1 and at s2 for d2. Inserting a point earlier in the list shifts
    // both indexes.
    auto lane = [&](const std::string& name, json points, int s1, const std::string& d1, int s2,
                    const std::string& d2) {
        objects.push_back(
            {{"name", name},
             {"components", json::array({{{"type", "TrafficLane"},
                                          {"points", points},
                                          {"stops", {s1, s2}},
                                          {"stopSides", {j + "/Side" + d1, j + "/Side" + d2}},
                                          {"stopTurning", {false, false}}}})}});
    };
    // Down at x = -2.5 and back up at x = 2.5. Point 1 (z = 12) lies just before side N at z = 8,
    // and point 4 (z = -12) just before side S at z = -8.
    lane(
        j + "NS",
        pts(ox, oz, {{-2.5f, 40}, {-2.5f, 12}, {-2.5f, -40}, {2.5f, -40}, {2.5f, -12}, {2.5f, 40}}),
        1, "N", 4, "S");
    lane(
        j + "EW",
        pts(ox, oz, {{-40, -2.5f}, {-12, -2.5f}, {40, -2.5f}, {40, 2.5f}, {12, 2.5f}, {-40, 2.5f}}),
        1, "W", 4, "E");
    // target is the index of the lane point the car drives to first, so it must be the next one
    // ahead of x, z.
    auto car = [&](const std::string& name, const std::string& lane_name, float x, float z,
                   int target) {
        objects.push_back(
            {{"name", name},
             {"tag", "Car"},
             {"position", {ox + x, 0, oz + z}},
             {"components",
              json::array(
                  {{{"type", "BoxCollider"}, {"size", {2, 1, 4}}},
                   {{"type", "Rigidbody"}, {"isKinematic", true}},
                   {{"type", "TrafficCar"}, {"lane", lane_name}, {"pointIndex", target}}})}});
    };
    // Each car starts 18 units short of a stop point. C1 at z = 30 lies between point 0 (z = 40)
    // and point 1 (z = 12), hence target 1.
    car(j + "C1", j + "NS", -2.5f, 30, 1);
    car(j + "C2", j + "NS", 2.5f, -30, 4);
    car(j + "C3", j + "EW", -30, -2.5f, 1);
    car(j + "C4", j + "EW", 30, 2.5f, 4);

    // An eight-point ring around the junction. The crossings are the stretches that begin at the
    // even points: 0 to 1 runs along z = 8 over side N, 2 to 3 along x = 8 over side E. The
    // stretches from odd points only cut the corners.
    objects.push_back({{"name", j + "Ring"},
                       {"components", json::array({{{"type", "WalkPath"},
                                                    {"points", pts(ox, oz,
                                                                   {{-6.5f, 8},
                                                                    {6.5f, 8},
                                                                    {8, 6.5f},
                                                                    {8, -6.5f},
                                                                    {6.5f, -8},
                                                                    {-6.5f, -8},
                                                                    {-8, -6.5f},
                                                                    {-8, 6.5f}})},
                                                    {"crossings", {0, 2, 4, 6}},
                                                    {"loop", true}}})}});
    // The middle of each corner stretch: (7.25, 7.25) is halfway between points 1 (6.5, 8) and 2
    // (8, 6.5). The matching target is the point where the next crossing begins, here 2, so the
    // four walkers start towards four different crossings.
    const float starts[4][2] = {{7.25f, 7.25f}, {-7.25f, -7.25f}, {7.25f, -7.25f}, {-7.25f, 7.25f}};
    const int targets[4] = {2, 6, 4, 0};
    for (int k = 0; k < 4; ++k) {
        std::string name = j + "P" + std::to_string(k);
        objects.push_back(
            {{"name", name},
             {"tag", "People"},
             {"position", {ox + starts[k][0], 0, oz + starts[k][1]}},
             {"components",
              json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                           {{"type", "Rigidbody"}, {"isKinematic", true}},
                           {{"type", "Animator"}},
                           {{"type", "PedestrianWalker"},
                            {"walkPath", j + "Ring"},
                            {"pointIndex", targets[k]}},
                           {{"type", "NPCStats"}, {"boundsMass", 2}, {"col", {name}}}})}});
    }
}

// Builds a square grid of side * side junctions in memory, loads it and times whole frames.
// Centres are 100 apart and lanes reach 40 out, which leaves 20 between the lanes of neighbours.
void BM_CityFrames(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    engine::Runtime rt;
    rt.assets().add_material("Body");
    rt.assets().add_material("Glass");
    json objects = json::array();
    for (int i = 0; i < side * side; ++i)
        junction(objects, i, (i % side) * 100.0f, (i / side) * 100.0f);
    std::string errors;
    if (!rt.load_scene_json_now({{"objects", objects}}, "city", errors)) {
        state.SkipWithError(errors.c_str());
        return;
    }
    // Let the cycles and the traffic get going before measuring.
    for (int i = 0; i < 600; ++i) rt.run_frame(1.0f / 60);
    // Only this loop is timed; building, loading and the 600 frames (10 s of game time) above stay
    // out of the figures.
    for (auto _ : state) rt.run_frame(1.0f / 60);
    state.counters["junctions"] = side * side;
    // A rate counter is divided by the measured time: 120 frames in 2 s show as 60.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Steady when a frame's cost grows in step with the city.
    state.counters["junction_frames"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * side * side, benchmark::Counter::kIsRate);
}
// 4, 16, 64 and 256 junctions.
BENCHMARK(BM_CityFrames)->RangeMultiplier(2)->Range(2, 16)->Unit(benchmark::kMillisecond);

}  // namespace
