// A generated city for the benchmarks: a grid of four-way standard junctions, 100 units
// apart, each with its light-cycle controller over a junction-area trigger, two car light
// views and two pedestrian light views (four lamps or two each), four movement sides over
// the crosswalks, two looping lanes with one traffic car each, and a ring walk path with ten
// walkers crossing all four crosswalks. At 1,000 junctions: 4,000 light views, 4,000 sides,
// 10,000 walkers, 2,000 cars; 13 components with a frame step and 72 without per junction.
#pragma once
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/Runtime.hpp"

namespace bench {

using engine::json;

// One whole cycle of the junctions' lights, in seconds: two straight phases (yellow 2, green
// 8, three blinks of 1, yellow 2, red 3), two arrow phases (arrow 4, blinks 3, red 3) and the
// pedestrian phase (green 6, blinks 3, red 3).
inline constexpr double kLightCycleSeconds = 2 * 18 + 2 * 10 + 12;

inline json lamp(const char* name) {
    return {{"name", name},
            {"components",
             json::array({{{"type", "MeshRenderer"}, {"materials", {"Body", "Glass"}}}})}};
}

inline json car_view(const std::string& junction, const std::string& name) {
    std::string p = junction + "/" + name;
    return {{"name", name},
            {"components", json::array({{{"type", "ViewCarSemaphore"},
                                         {"mshG", p + "/G"},
                                         {"mshR", p + "/R"},
                                         {"mshY", p + "/Y"},
                                         {"mshA", p + "/A"}}})},
            {"children", json::array({lamp("G"), lamp("R"), lamp("Y"), lamp("A")})}};
}

inline json people_view(const std::string& junction, const std::string& name) {
    std::string p = junction + "/" + name;
    return {
        {"name", name},
        {"components",
         json::array({{{"type", "ViewPeopleSemaphore"}, {"mshG", p + "/G"}, {"mshR", p + "/R"}}})},
        {"children", json::array({lamp("G"), lamp("R")})}};
}

inline json points(float ox, float oz, std::initializer_list<std::pair<float, float>> l) {
    json out = json::array();
    for (auto [x, z] : l) out.push_back({ox + x, 0, oz + z});
    return out;
}

// Junction number i at (ox, oz), with its lanes, cars and walkers, appended to the roots.
inline void junction(json& objects, int i, float ox, float oz) {
    std::string j = std::to_string(i);
    j.insert(j.begin(), 'J');
    json children = json::array({car_view(j, "LightNS"), car_view(j, "LightEW"),
                                 people_view(j, "PedNS"), people_view(j, "PedEW")});
    const char* dirs[] = {"N", "S", "E", "W"};
    const float side_at[4][2] = {{0, 8}, {0, -8}, {8, 0}, {-8, 0}};
    for (int k = 0; k < 4; ++k) {
        bool ns = k < 2;
        children.push_back(
            {{"name", std::string("Side") + dirs[k]},
             {"position", {side_at[k][0], 0, side_at[k][1]}},
             {"components",
              json::array({{{"type", "BoxCollider"},
                            {"isTrigger", true},
                            {"size", ns ? json{10, 1, 3} : json{3, 1, 10}}},
                           {{"type", "SemaphoreMovementSide"},
                            {"carSemaphores", {j + (ns ? "/LightNS" : "/LightEW")}},
                            {"peopleSemaphores", {j + (ns ? "/PedNS" : "/PedEW")}}}})}});
    }
    objects.push_back(
        {{"name", j},
         {"position", {ox, 0, oz}},
         {"components",
          json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {10, 1, 10}}},
                       {{"type", "StandardSemaphoreSystem"},
                        {"greenTime", 8},
                        {"yellowTime", 2},
                        {"redTime", 3},
                        {"peopleTime", 6},
                        {"flickRate", 0.5},
                        {"maxFlickCount", 3},
                        {"arrowTime", 4},
                        {"blockFirstWay", true},
                        {"firstWayCarLights", {j + "/LightNS"}},
                        {"secondWayCarLights", {j + "/LightEW"}},
                        {"allPeopleLights", {j + "/PedNS", j + "/PedEW"}}}})},
         {"children", children}});

    auto lane = [&](const std::string& name, json pts, const char* d1, const char* d2) {
        objects.push_back(
            {{"name", name},
             {"components", json::array({{{"type", "TrafficLane"},
                                          {"points", pts},
                                          {"stops", {1, 4}},
                                          {"stopSides", {j + "/Side" + d1, j + "/Side" + d2}},
                                          {"stopTurning", {false, false}}}})}});
    };
    lane(j + "NS",
         points(ox, oz,
                {{-2.5f, 40}, {-2.5f, 12}, {-2.5f, -40}, {2.5f, -40}, {2.5f, -12}, {2.5f, 40}}),
         "N", "S");
    lane(j + "EW",
         points(ox, oz,
                {{-40, -2.5f}, {-12, -2.5f}, {40, -2.5f}, {40, 2.5f}, {12, 2.5f}, {-40, 2.5f}}),
         "W", "E");
    auto car = [&](const std::string& name, const std::string& lane_name, float x, float z) {
        objects.push_back(
            {{"name", name},
             {"tag", "Car"},
             {"position", {ox + x, 0, oz + z}},
             {"components",
              json::array({{{"type", "BoxCollider"}, {"size", {2, 1, 4}}},
                           {{"type", "Rigidbody"}, {"isKinematic", true}},
                           {{"type", "TrafficCar"}, {"lane", lane_name}, {"pointIndex", 1}}})}});
    };
    car(j + "C1", j + "NS", -2.5f, 30);
    car(j + "C2", j + "EW", -30, -2.5f);

    // The ring passes the four crosswalks (segments 0, 2, 4 and 6).
    const float ring[8][2] = {{-6.5f, 8}, {6.5f, 8},   {8, 6.5f},   {8, -6.5f},
                              {6.5f, -8}, {-6.5f, -8}, {-8, -6.5f}, {-8, 6.5f}};
    json ring_points = json::array();
    for (const auto& p : ring) ring_points.push_back({ox + p[0], 0, oz + p[1]});
    objects.push_back({{"name", j + "Ring"},
                       {"components", json::array({{{"type", "WalkPath"},
                                                    {"points", ring_points},
                                                    {"crossings", {0, 2, 4, 6}},
                                                    {"loop", true}}})}});
    for (int k = 0; k < 10; ++k) {
        // Spread along the ring: walker k starts part of the way along segment k % 8.
        int from = k % 8, to = (k + 1) % 8;
        float t = k < 8 ? 0.25f : 0.75f;
        float x = ring[from][0] + (ring[to][0] - ring[from][0]) * t;
        float z = ring[from][1] + (ring[to][1] - ring[from][1]) * t;
        std::string name = j + "P" + std::to_string(k);
        objects.push_back(
            {{"name", name},
             {"tag", "People"},
             {"position", {ox + x, 0, oz + z}},
             {"components",
              json::array(
                  {{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                   {{"type", "Rigidbody"}, {"isKinematic", true}},
                   {{"type", "Animator"}},
                   {{"type", "PedestrianWalker"}, {"walkPath", j + "Ring"}, {"pointIndex", to}},
                   {{"type", "NPCStats"}, {"boundsMass", 2}, {"col", {name}}}})}});
    }
}

// The whole city of that many junctions, on a grid as near square as the count allows.
inline json city(int junctions) {
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(junctions))));
    json objects = json::array();
    for (int i = 0; i < junctions; ++i)
        junction(objects, i, (i % columns) * 100.0f, (i / columns) * 100.0f);
    return {{"objects", objects}};
}

// Loads the city into the runtime; false (with the errors) when it does not load.
inline bool load_city(engine::Runtime& rt, int junctions, std::string& errors) {
    rt.assets().add_material("Body");
    rt.assets().add_material("Glass");
    return rt.load_scene_json_now(city(junctions), "city", errors);
}

// As load_city, but the way the game loads its scenes: from a scene file (written to the
// temporary folder and removed again).
inline bool load_city_file(engine::Runtime& rt, int junctions, std::string& errors) {
    rt.assets().add_material("Body");
    rt.assets().add_material("Glass");
    auto file = std::filesystem::temp_directory_path() / "curbside-city";
    file += std::to_string(getpid());
    file += ".json";
    {
        std::ofstream out(file);
        out << city(junctions).dump();
        if (!out) {
            errors = "cannot write " + file.string();
            return false;
        }
    }
    bool loaded = rt.load_scene_file_now(file.string(), "city", errors);
    std::filesystem::remove(file);
    return loaded;
}

}  // namespace bench
