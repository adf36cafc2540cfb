// The driver form: name, age, preferred vehicle and avatar. Submitted (or left towards a
// scene) once, it forwards to the garage scene whenever it is shown again. The avatar is a
// preset picture or, with none chosen, the first picture of the avatar folder.
#pragma once
#include <string>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class Submit : public engine::Component {
  public:
    engine::ObjectRef Loading;                            // loading panel
    std::vector<engine::Ref<engine::Image>> avatarImage;  // images showing the avatar
    std::vector<engine::Sprite> avatars;                  // preset avatars, by "AvatarID"
    engine::Ref<engine::InputField> nameInput;
    engine::Ref<engine::InputField> ageInput;
    engine::Ref<engine::Dropdown> truckInput;  // the vehicles
    engine::Ref<engine::Text> statusTXT;       // the form's message
    std::string garageSceneName = "Garage";
    // The avatar folder; left empty in the scene it is the device's, written on start.
    std::string avatarPath;
    engine::ObjectRef skipButton;

    void on_start() override;

    // --- button handlers ---
    void SubmitPlayer();
    void SelectAvatar(int id);
    void LoadLevel(std::string scene);
    void Exit();
    void SetTrue(engine::ObjectRef target);
    void SetFalse(engine::ObjectRef target);
    void ToggleObject(engine::ObjectRef target);
    void OpenURL(std::string url);

    static void describe(engine::Schema<Submit>& s);

  private:
    engine::Sequence restore();
};
