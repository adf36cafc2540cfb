// The profile card: the saved flag, avatar and name, and the experience marker. Filled on
// start and again by guncelle; a player without a profile sees flag 0, avatar 0 and no name.
#pragma once
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class vericek : public engine::Component {
  public:
    engine::Ref<engine::Image> defaulpol;    // the flag
    engine::Ref<engine::Image> defaulav;     // the avatar
    engine::Ref<engine::Text> isim;          // the name
    std::vector<engine::Sprite> flags;       // by flag number
    std::vector<engine::Sprite> avatars;     // by avatar number
    std::vector<engine::ObjectRef> deneyim;  // experience markers, by "guc"

    void on_start() override;
    void guncelle();
    static void describe(engine::Schema<vericek>& s);
};
