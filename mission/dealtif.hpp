// Hides an object when the level starts.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class dealtif : public engine::Component {
  public:
    engine::ObjectRef des;

    void on_start() override;
    static void describe(engine::Schema<dealtif>& s);
};
