// In a menu: shows the first picture of the player's plate folder in a UI image, and makes
// the folder on first run so the player can find where to put one.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class ImageLoader : public engine::Component {
  public:
    engine::Ref<engine::Image> Plate;
    // The plate folder, from the device settings as for PlateLoader; written on start.
    std::string path;

    void on_start() override;
    static void describe(engine::Schema<ImageLoader>& s);

  private:
    engine::Sequence load_image();
};
