// Shared resources that scene files refer to by name: audio clips, sprites, materials and
// templates (object trees that components create instances of). They are declared in
// scenes/assets.json and scenes/templates/*.json and outlive every scene.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "engine/Math.hpp"

namespace engine {

struct Clip {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Clip&) const = default;
};

struct Sprite {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Sprite&) const = default;
};

// A material shared by every renderer that uses it: changing it changes all of them.
struct Material {
    std::string name;
    Color color;
    std::string main_texture;
    float offset_x = 0, offset_y = 0;  // main texture offset
    std::set<std::string, std::less<>> keywords;
    std::map<std::string, std::string, std::less<>> textures;  // texture properties
    // Vector properties of the material's shader ("_Speed" of a scrolling effect).
    std::map<std::string, std::array<float, 4>, std::less<>> vectors;

    void enable_keyword(std::string_view k) { keywords.emplace(k); }
    void disable_keyword(std::string_view k);
    bool keyword_enabled(std::string_view k) const { return keywords.count(k) != 0; }
    void set_texture(std::string_view property, std::string_view texture);
    std::string texture(std::string_view property) const;
};
using MaterialRef = std::shared_ptr<Material>;

struct TemplateRef {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

class Assets {
  public:
    // Reads scenes/assets.json and every scenes/templates/*.json under the data folder.
    // Errors name the file and the entry; returns false when any was found.
    bool load(const std::string& scenes_folder, std::string& errors);

    bool has_clip(std::string_view n) const { return clips_.count(n) != 0; }
    bool has_sprite(std::string_view n) const { return sprites_.count(n) != 0; }
    MaterialRef material(std::string_view n) const;
    // The object tree of a template, or nullptr.
    const nlohmann::json* template_tree(std::string_view n) const;
    const std::string& template_file(std::string_view n) const;
    const std::map<std::string, nlohmann::json, std::less<>>& templates() const {
        return templates_;
    }

    // For tests that build their own little worlds.
    void add_clip(std::string n) { clips_.insert(std::move(n)); }
    void add_sprite(std::string n) { sprites_.insert(std::move(n)); }
    void add_material(std::string n);
    void add_template(std::string n, nlohmann::json tree, std::string file = "(test)");

  private:
    std::set<std::string, std::less<>> clips_;
    std::set<std::string, std::less<>> sprites_;
    std::map<std::string, MaterialRef, std::less<>> materials_;
    std::map<std::string, nlohmann::json, std::less<>> templates_;
    std::map<std::string, std::string, std::less<>> template_files_;
};

}  // namespace engine
