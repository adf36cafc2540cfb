// The unset-reference sweep: in every shipped scene and template, each reference field of
// each component (objects, components, templates, clips, sprites, materials, button targets,
// and lists of them) is unset in turn, one at a time, and the content then plays 10 seconds
// of frames. A level designer forgetting to fill in a field must never crash the game: the
// sanitizer build runs this sweep too, so a read through a missing reference is reported
// even where it happens not to crash.
//
// A list is unset two ways: as an empty list and as a list of the same length whose entries
// are all unset. Each scene and template is a test of its own, so they run side by side;
// CURBSIDE_SWEEP_ONLY=NAME limits a local run to one of them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "tests/reliability/Campaign.hpp"
#include "tests/ShippedProject.hpp"

namespace {

namespace fs = std::filesystem;
using engine::json;

constexpr int kFrames = 500;  // 10 s at the scenarios' 0.02 s frame
constexpr float kDt = 0.02f;

const fs::path kScenes = fs::path(CURBSIDE_SOURCE_DATA) / "scenes";

bool is_reference(std::string type) {
    if (type.starts_with("list<") && type.ends_with(">")) type = type.substr(5, type.size() - 6);
    return type == "object" || type.starts_with("ref<") || type == "template" || type == "clip" ||
           type == "sprite" || type == "material" || type == "binding";
}

struct Unset {
    json::json_pointer field;
    json value;  // what the field is set to
};

// Every reference field set in the tree, each unset one way or two.
void collect(const json& node, const json::json_pointer& at, std::vector<Unset>& out) {
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) collect(node[i], at / i, out);
        return;
    }
    if (!node.is_object()) return;
    const engine::ComponentType* type = nullptr;
    if (node.contains("type") && node["type"].is_string())
        type = engine::Registry::instance().find(node["type"].get<std::string>());
    for (auto it = node.begin(); it != node.end(); ++it) {
        const engine::FieldInfo* field = type ? type->field(it.key()) : nullptr;
        if (field && is_reference(field->type_name) && !it.value().is_null()) {
            out.push_back({at / it.key(), nullptr});
            if (it.value().is_array() && !it.value().empty())
                out.push_back({at / it.key(), json::array_t(it.value().size(), nullptr)});
            continue;
        }
        collect(it.value(), at / it.key(), out);
    }
}

json read_json(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

struct Item {
    std::string name;  // a scene of the build list, or a template
    bool is_template = false;
};

std::vector<Item> shipped_content() {
    std::vector<Item> items;
    const json build = read_json(kScenes / "build.json");
    for (const auto& s : build.at("scenes")) items.push_back({s.get<std::string>(), false});
    std::vector<std::string> templates;
    for (const auto& e : fs::directory_iterator(kScenes / "templates"))
        if (e.path().extension() == ".json") templates.push_back(e.path().stem().string());
    std::sort(templates.begin(), templates.end());
    for (auto& t : templates) items.push_back({t, true});
    return items;
}

// Plays a scene, or a template's instance in an empty scene, for the sweep's frames.
// Returns the load errors; empty when it played.
std::string play(const Item& item, const json& content) {
    auto rt = shipped::runtime();
    std::string errors;
    if (item.is_template) {
        const std::string& file = shipped::project().assets.template_file(item.name);
        rt->assets().add_template(item.name, content, file);
        if (!rt->load_scene_json_now(json{{"objects", json::array()}}, "sweep", errors))
            return errors;
        if (!rt->instantiate(engine::TemplateRef{item.name}))
            return rt->log().lines().empty() ? "no instance" : rt->log().lines().back().text;
    } else {
        const std::string file = (kScenes / (item.name + ".json")).string();
        if (!rt->load_scene_json_now(content, item.name, errors, file)) return errors;
    }
    for (int f = 0; f < kFrames; ++f) rt->run_frame(kDt);
    rt->shutdown();
    return {};
}

// Names the case in test listings.
void PrintTo(const Item& item, std::ostream* out) { *out << item.name; }

class UnsetReferenceSweep : public ::testing::TestWithParam<Item> {};

TEST_P(UnsetReferenceSweep, EveryReferenceUnsetInTurnPlaysTenSeconds) {
    const Item& item = GetParam();
    const char* only = std::getenv("CURBSIDE_SWEEP_ONLY");
    if (only && *only && item.name != only) GTEST_SKIP() << "CURBSIDE_SWEEP_ONLY=" << only;

    json content;
    if (item.is_template) {
        const json* tree = shipped::project().assets.template_tree(item.name);
        ASSERT_NE(tree, nullptr) << "template " << item.name << " did not load";
        content = *tree;
    } else {
        content = read_json(kScenes / (item.name + ".json"));
    }
    std::vector<Unset> sweep;
    collect(content, json::json_pointer(), sweep);
    ASSERT_EQ(play(item, content), "") << "the shipped content itself must play";

    for (const Unset& u : sweep) {
        // Written before each run: a crash leaves the case it died on as the last line.
        std::fprintf(stderr, "%s: %s = %s\n", item.name.c_str(), u.field.to_string().c_str(),
                     u.value.dump().c_str());
        json variant = content;
        variant[u.field] = u.value;
        EXPECT_EQ(play(item, variant), "") << u.field.to_string() << " unset";
    }
    std::printf("%s: %zu reference fields unset in turn\n", item.name.c_str(), sweep.size());
}

std::string item_name(const ::testing::TestParamInfo<Item>& info) {
    std::string name = (info.param.is_template ? "template_" : "scene_") + info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ShippedContent, UnsetReferenceSweep,
                         ::testing::ValuesIn(shipped_content()), item_name);

}  // namespace
