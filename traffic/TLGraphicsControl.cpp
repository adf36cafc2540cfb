#include "traffic/TLGraphicsControl.hpp"

#include <algorithm>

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
}

engine::MaterialRef TLGraphicsControl::lamp_glass(const engine::Ref<engine::MeshRenderer>& lamp) {
    engine::MeshRenderer* r = lamp.get();
    if (!r || r->materials.size() < 2 || !r->materials[1]) return nullptr;
    engine::MaterialRef& slot = r->materials[1];
    if (!slot->name.ends_with(kInstanceSuffix)) {
        auto own = std::make_shared<engine::Material>(*slot);
        own->name += kInstanceSuffix;
        slot = own;
    }
    return slot;
}

void TLGraphicsControl::glow(const engine::MaterialRef& m, bool on, const std::string* texture) {
    if (!m) return;
    if (!on) {
        m->disable_keyword("_EMISSION");
        return;
    }
    m->enable_keyword("_EMISSION");
    if (texture) m->set_texture("_EmissionMap", *texture);
}

void TLGraphicsControl::Setup() {
    greenMat = lamp_glass(mshG);
    redMat = lamp_glass(mshR);
}

void TLGraphicsControl::ChangeGreen(bool greenState) { glow(greenMat, greenState, &greenG); }

void TLGraphicsControl::ChangeRed(bool redState) {
    // Controllers light their reds in their own creation step, possibly before this view's.
    if (!redMat) redMat = lamp_glass(mshR);
    glow(redMat, redState, &redG);
}

void TLGraphicsControl::ChangeGreenEmission(bool enable) { glow(greenMat, enable, nullptr); }

void TLGraphicsControl::describe(engine::Schema<TLGraphicsControl>& s) { describe_lamps(s); }
CURBSIDE_COMPONENT(TLGraphicsControl)
