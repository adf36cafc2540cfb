// The menu's tutorial gate: the button that needs the finished tutorial works only once the
// tutorial is done ("egitim" = 1); until then the prompt to take it shows. The reward offers
// run the check again through the shared instance:
//
//   if (auto* gate = egitimkontrol::instance.get()) gate->kontrol();
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class egitimkontrol : public engine::Component {
  public:
    // The latest started gate; reads as null once its scene is gone.
    static engine::Ref<egitimkontrol> instance;
    engine::Ref<engine::Button> bir;  // needs the finished tutorial
    engine::ObjectRef izle;           // shown while the tutorial is not finished

    void on_start() override;
    void kontrol();
    static void describe(engine::Schema<egitimkontrol>& s);
};
