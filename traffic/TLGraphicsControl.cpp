#include "traffic/TLGraphicsControl.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/Runtime.hpp"

int LightEvent::add(Handler h) {
    int id = next_++;
    handlers_.emplace_back(id, std::move(h));
    return id;
}

void LightEvent::remove(int subscription) {
    std::erase_if(handlers_, [subscription](const auto& e) { return e.first == subscription; });
}

void LightEvent::raise(bool value) const {
    // A subscriber may add or remove others; those present now are told.
    auto now = handlers_;
    for (const auto& [id, h] : now) h(value);
}

namespace {
constexpr const char* kInstanceSuffix = " (Instance)";
}  // namespace

// A lamp's glass is its scene material with the emission switched on or off and maybe an
// emission map of its own. There are only a few of those, so every lamp of a runtime whose
// glass is in the same state shows one shared material: a city of thousands of lamps
// keeps a handful. A lamp switches by taking another glass, never by changing the one it
// shows.
class LampGlasses {
  public:
    enum class Emission { AsScene, On, Off };

    static LampGlasses& of(engine::Runtime& rt) {
        if (auto* g = rt.service<LampGlasses>()) return *g;
        auto g = std::make_shared<LampGlasses>();
        rt.set_service<LampGlasses>(g);
        return *g;
    }

    bool is_glass(const engine::MaterialRef& m) const { return m && made_of_.count(m.get()); }

    // The glass `current` (a scene material or a glass) turns into with that emission and,
    // when given, that emission map.
    engine::MaterialRef become(const engine::MaterialRef& current, Emission emission,
                               const std::string* map) {
        Recipe r;
        if (auto it = made_of_.find(current.get()); it != made_of_.end())
            r = it->second;
        else
            r.scene = current;
        if (emission != Emission::AsScene) r.emission = emission;
        if (map) {
            r.has_map = true;
            r.map = *map;
        }
        Key key{r.scene.get(), r.emission, r.has_map, r.map};
        if (auto it = made_.find(key); it != made_.end()) return it->second;
        auto glass = std::make_shared<engine::Material>(*r.scene);
        glass->name += kInstanceSuffix;
        if (r.emission == Emission::On) glass->enable_keyword("_EMISSION");
        if (r.emission == Emission::Off) glass->disable_keyword("_EMISSION");
        if (r.has_map) glass->set_texture("_EmissionMap", r.map);
        made_.emplace(std::move(key), glass);
        made_of_.emplace(glass.get(), std::move(r));
        return glass;
    }

  private:
    struct Recipe {
        engine::MaterialRef scene;  // kept, so that its address names it for good
        Emission emission = Emission::AsScene;
        bool has_map = false;
        std::string map;
    };
    using Key = std::tuple<const engine::Material*, Emission, bool, std::string>;
    std::map<Key, engine::MaterialRef> made_;
    std::unordered_map<const engine::Material*, Recipe> made_of_;
};

engine::MaterialRef TLGraphicsControl::lamp_glass(const engine::Ref<engine::MeshRenderer>& lamp) {
    engine::MeshRenderer* r = lamp.get();
    if (!r || r->materials.size() < 2 || !r->materials[1]) return nullptr;
    engine::MaterialRef& slot = r->materials[1];
    auto& glasses = LampGlasses::of(runtime());
    if (!glasses.is_glass(slot))
        slot = glasses.become(slot, LampGlasses::Emission::AsScene, nullptr);
    return slot;
}

void TLGraphicsControl::glow(engine::MaterialRef& m, const engine::Ref<engine::MeshRenderer>& lamp,
                             bool on, const std::string* texture) {
    if (!m) return;
    auto& glasses = LampGlasses::of(runtime());
    // Switched off, a lamp keeps the map it had.
    engine::MaterialRef next = glasses.become(
        m, on ? LampGlasses::Emission::On : LampGlasses::Emission::Off, on ? texture : nullptr);
    // The lamp shows it while it shows a lamp glass (not a material put there since).
    if (engine::MeshRenderer* r = lamp.get();
        r && r->materials.size() >= 2 && glasses.is_glass(r->materials[1]))
        r->materials[1] = next;
    m = std::move(next);
}

void TLGraphicsControl::Setup() {
    greenMat = lamp_glass(mshG);
    redMat = lamp_glass(mshR);
}

void TLGraphicsControl::ChangeGreen(bool greenState) { glow(greenMat, mshG, greenState, &greenG); }

void TLGraphicsControl::ChangeRed(bool redState) {
    // Controllers light their reds in their own creation step, possibly before this view's.
    if (!redMat) redMat = lamp_glass(mshR);
    glow(redMat, mshR, redState, &redG);
}

void TLGraphicsControl::ChangeGreenEmission(bool enable) { glow(greenMat, mshG, enable, nullptr); }

void TLGraphicsControl::describe(engine::Schema<TLGraphicsControl>& s) { describe_lamps(s); }
CURBSIDE_COMPONENT(TLGraphicsControl)
