/*
 * Reads shared resources from one folder into maps keyed by name and answers lookups from them.
 * Loading takes assets.json first, then the template files in path order; it appends each problem
 * it reports to the caller's text and carries on with the next entry. Valid entries stay
 * registered even when load returns false. A repeated name replaces the earlier material or
 * template, but holders of the old material pointer keep the old object.
 */
#include "engine/Assets.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/JsonText.hpp"

namespace engine {

namespace fs = std::filesystem;

void Material::disable_keyword(std::string_view k) {
    // Erasing goes through an iterator because find accepts a string_view on this set, while erase
    // by key would need a std::string.
    auto it = keywords.find(k);
    if (it != keywords.end()) keywords.erase(it);
}

void Material::set_texture(std::string_view property, std::string_view texture) {
    textures[std::string(property)] = std::string(texture);
    if (property == "_MainTex") main_texture = std::string(texture);
}

std::string Material::texture(std::string_view property) const {
    // Answered from main_texture and not from the map, because load fills only main_texture; a map
    // lookup would miss a texture declared in assets.json.
    if (property == "_MainTex") return main_texture;
    auto it = textures.find(property);
    return it == textures.end() ? std::string() : it->second;
}

MaterialRef Assets::material(std::string_view n) const {
    auto it = materials_.find(n);
    return it == materials_.end() ? nullptr : it->second;
}

const nlohmann::json* Assets::template_tree(std::string_view n) const {
    auto it = templates_.find(n);
    return it == templates_.end() ? nullptr : &it->second;
}

const std::string& Assets::template_file(std::string_view n) const {
    // The function returns a reference, so the empty result for an unknown name must outlive the
    // call.
    static const std::string none;
    auto it = template_files_.find(n);
    return it == template_files_.end() ? none : it->second;
}

void Assets::add_material(std::string n) {
    auto m = std::make_shared<Material>();
    m->name = n;
    materials_[std::move(n)] = std::move(m);
}

void Assets::add_template(std::string n, nlohmann::json tree, std::string file) {
    // The name is copied here and moved only in the next statement; the other way round, the file
    // would be filed under a moved-from string.
    template_files_[n] = std::move(file);
    templates_[std::move(n)] = std::move(tree);
}

namespace {
bool read_json(const fs::path& p, nlohmann::json& out, std::string& errors) {
    std::string error;
    if (read_json_file(p.string(), out, error)) return true;
    errors += error + "\n";
    return false;
}

// A list (or object) member of assets.json; absent is empty, another type is an error.
nlohmann::json member(const nlohmann::json& a, const char* name, bool list, const std::string& f,
                      std::string& errors) {
    auto it = a.find(name);
    if (it == a.end()) return list ? nlohmann::json::array() : nlohmann::json::object();
    if (list ? it->is_array() : it->is_object()) return *it;
    errors += f + ": " + name + ": expected " + (list ? "a list of names" : "an object") +
              ", found " + json_excerpt(*it) + "\n";
    // After a type error the caller still gets an empty container of the expected kind, so its
    // loop runs zero times.
    return list ? nlohmann::json::array() : nlohmann::json::object();
}

// The colour is written only once every element has proved to be a number, so a bad list leaves it
// unchanged. [1, 0, 0] gets alpha 1, and elements after the fourth are ignored.
bool read_colour(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || j.size() < 3) return false;
    for (const auto& e : j)
        if (!e.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
         j.size() > 3 ? j[3].get<float>() : 1.0f};
    return true;
}
}  // namespace

bool Assets::load(const std::string& scenes_folder, std::string& errors) {
    // The caller's text may already hold errors, so success is judged by whether it grew, not by
    // whether it is empty.
    std::size_t before = errors.size();
    fs::path root(scenes_folder);
    fs::path assets_file = root / "assets.json";
    nlohmann::json a;
    std::error_code status;
    // An absent assets.json is not an error; the templates are still read.
    if (fs::exists(assets_file, status) && read_json(assets_file, a, errors)) {
        std::string f = assets_file.string();
        if (!a.is_object()) {
            errors += f +
                      ": expected an object of \"clips\", \"sprites\" and \"materials\", found " +
                      json_excerpt(a) + "\n";
            // With an empty object in its place, the member lookups below find nothing and add no
            // follow-up errors.
            a = nlohmann::json::object();
        }
        const nlohmann::json clips = member(a, "clips", true, f, errors);
        const nlohmann::json sprites = member(a, "sprites", true, f, errors);
        // The copy needs a named variable, since items() in the loop below refers to it throughout
        // the iteration.
        const nlohmann::json materials = member(a, "materials", false, f, errors);
        for (const auto& c : clips) {
            if (c.is_string())
                add_clip(c.get<std::string>());
            else
                errors += f + ": clips: expected names, found " + json_excerpt(c) + "\n";
        }
        for (const auto& s : sprites) {
            if (s.is_string())
                add_sprite(s.get<std::string>());
            else
                errors += f + ": sprites: expected names, found " + json_excerpt(s) + "\n";
        }
        for (const auto& [name, m] : materials.items()) {
            // Registered before its description is examined, so a malformed material still exists
            // with default properties.
            add_material(name);
            auto mat = material(name);
            if (!m.is_object()) {
                errors += f + ": material " + name + ": expected an object\n";
                continue;
            }
            for (const auto& [k, v] : m.items()) {
                // A known key with a value of the wrong type falls through to the error below, as
                // an unknown key does: "color": "red" is reported.
                if (k == "color" && read_colour(v, mat->color)) continue;
                if (k == "texture" && v.is_string()) {
                    mat->main_texture = v.get<std::string>();
                    continue;
                }
                if (k == "keywords" && v.is_array()) {
                    for (const auto& kw : v)
                        if (kw.is_string()) mat->enable_keyword(kw.get<std::string>());
                    continue;
                }
                errors += f + ": material " + name + ": unknown or malformed \"" + k + "\"\n";
            }
        }
    }
    fs::path tdir = root / "templates";
    if (fs::is_directory(tdir, status)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(tdir))
            if (e.path().extension() == ".json") files.push_back(e.path());
        // Directory order is unspecified. Sorting fixes the order of errors and which duplicate
        // wins: if a.json and b.json both declare the name "x", b.json's tree is kept.
        std::sort(files.begin(), files.end());
        for (const auto& p : files) {
            nlohmann::json t;
            if (!read_json(p, t, errors)) continue;
            if (!t.is_object() || !t.contains("root") || !t["root"].is_object()) {
                errors += p.string() + ": a template needs a \"root\" object\n";
                continue;
            }
            // The file name without its extension serves unless "name" overrides it: car.json
            // becomes "car".
            std::string name = p.stem().string();
            if (auto n = t.find("name"); n != t.end()) {
                if (!n->is_string()) {
                    errors +=
                        p.string() + ": name: expected a string, found " + json_excerpt(*n) + "\n";
                    continue;
                }
                name = n->get<std::string>();
            }
            add_template(name, t["root"], p.string());
        }
    }
    return errors.size() == before;
}

}  // namespace engine
