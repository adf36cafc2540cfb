// load: the start-up loader of the first scene. It asks the asset system for the menu scene
// "giris" and goes on at once; the menu replaces the start-up scene when it has loaded.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class load : public engine::Component {
  public:
    void on_start() override;
    static void describe(engine::Schema<load>&) {}
};
