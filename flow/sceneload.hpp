// sceneload: creates an object from an addressed template, and releases it again. On start
// and on each press it toggles: the first creates the object, the next releases it. A press
// while the object is being created is refused with an error line.
#pragma once
#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class sceneload : public engine::Component {
  public:
    static engine::Ref<sceneload> Instance;  // kept for the scenes; no step reads it
    engine::TemplateRef reference;           // the address of what is created
    bool isLoading = false;
    engine::ObjectRef obj;  // the created object, or none

    void OnButtonClicked();
    void startcoro();
    void on_start() override;
    static void describe(engine::Schema<sceneload>& s);

  private:
    void toggle();
    engine::Sequence instantiate();
};
