// On a vehicle template: shows a picture from the player's plate folder on both number
// plates. Without a picture at `FileIndex` the plates keep the template's texture.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class PlateLoader : public engine::Component {
  public:
    engine::ObjectRef target1;  // plates, each with a mesh renderer
    engine::ObjectRef target2;
    int FileIndex = 0;  // position in the folder's listing, sorted by name
    // The plate folder. It comes from the device settings ("folders.plates"); the start step
    // writes the folder in use here, whatever the scene gave.
    std::string path;

    void on_start() override;
    static void describe(engine::Schema<PlateLoader>& s);

  private:
    engine::Sequence load_plate();
};
