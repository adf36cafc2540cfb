// The visible traffic light: a model whose lamps are separate mesh renderers. A lamp is lit by
// the emission of its glass (material slot 1 of the lamp's renderer). Switching a green or an
// arrow lamp announces it to the junction sides; the glow-only switches used for blinking
// announce nothing, so a blinking green keeps the sides' permissions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

// A boolean event of a light view: subscribers in subscription order.
class LightEvent {
  public:
    using Handler = std::function<void(bool)>;
    // Returns the subscription, for remove.
    int add(Handler h);
    void remove(int subscription);
    // Calls every subscriber with the value; nothing when there is none.
    void raise(bool value) const;
    int subscribers() const { return static_cast<int>(handlers_.size()); }

  private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 1;
};

class TLGraphicsControl : public engine::Component {
  public:
    engine::MaterialRef greenMat;
    engine::MaterialRef redMat;
    std::string greenG;  // glow textures
    std::string redG;
    engine::Ref<engine::MeshRenderer> mshG;
    engine::Ref<engine::MeshRenderer> mshR;

    void on_create() override { Setup(); }
    // The creation step: takes the lamp materials.
    virtual void Setup();
    // Lamp and, in the derived views, the green event.
    virtual void ChangeGreen(bool greenState);
    void ChangeRed(bool redState);
    // Glow only, no event.
    void ChangeGreenEmission(bool enable);

    static void describe(engine::Schema<TLGraphicsControl>& s);

  protected:
    template <class T>
    static void describe_lamps(engine::Schema<T>& s);
    // The glass of a lamp (material slot 1), put in the slot as a lamp glass of this runtime on
    // first use: lamps light alone even when the scene gave several the same material, yet
    // lamps in the same state share one glass.
    engine::MaterialRef lamp_glass(const engine::Ref<engine::MeshRenderer>& lamp);
    // Switches the glass m (of that lamp) on or off, with the glow texture when given.
    void glow(engine::MaterialRef& m, const engine::Ref<engine::MeshRenderer>& lamp, bool on,
              const std::string* texture);
};

template <class T>
void TLGraphicsControl::describe_lamps(engine::Schema<T>& s) {
    s.template field<engine::MaterialRef>("greenMat", &TLGraphicsControl::greenMat)
        .template field<engine::MaterialRef>("redMat", &TLGraphicsControl::redMat)
        .template field<std::string>("greenG", &TLGraphicsControl::greenG)
        .template field<std::string>("redG", &TLGraphicsControl::redG)
        .template field<engine::Ref<engine::MeshRenderer>>("mshG", &TLGraphicsControl::mshG)
        .template field<engine::Ref<engine::MeshRenderer>>("mshR", &TLGraphicsControl::mshR);
}
