// MainUtility: the start-up component of the menu scene. On creation it writes the first-run
// defaults (when "FirstRun" is not 3) and applies the screen resolution of the stored graphics
// quality; each frame it serves three keyboard shortcuts (Escape: exit panel, H: clear the
// save, E: 14000 coins); its handlers are the generic buttons of the menus.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class MainUtility : public engine::Component {
  public:
    engine::ObjectRef Loading;   // overlay shown while LoadLevel loads
    engine::ObjectRef exitMenu;  // exit confirmation, toggled by Escape
    int startingScore = 1400;    // balance written at first run

    // --- button handlers ---
    void Exit();
    void SetTrue(engine::ObjectRef target);
    void SetFalse(engine::ObjectRef target);
    void ToggleObject(engine::ObjectRef target);
    void LoadLevel(std::string scene);
    void OpenURL(std::string address);
    void LoadSubmitPage();

    void on_create() override;
    void on_frame() override;

    static void describe(engine::Schema<MainUtility>& s);

  private:
    void write_first_run_defaults();
    void apply_resolution();
};
