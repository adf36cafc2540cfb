#include "core/MainUtility.hpp"

#include <string>

#include "engine/Runtime.hpp"

void MainUtility::on_create() {
    if (store().get_int("FirstRun") != 3) write_first_run_defaults();
    apply_resolution();
}

void MainUtility::write_first_run_defaults() {
    auto& s = store();
    s.set_float("ses", 1.0f);
    s.set_int("ResQuality", 3);
    s.set_float("accelSensibility", 10.0f);
    s.set_int("FirstRun", 3);
    s.set_int("CarLevelNum", 1);
    s.set_int("BusLevelNum", 1);
    s.set_int("TruckLevelNum", 1);
    s.set_int("TruckLevelNumucak", 1);
    s.set_int("TruckLevelNumsniper", 1);
    s.set_int("TruckColor0", 0);
    s.set_int("TruckColor1", 1);
    s.set_int("AmbientSound", 3);
    s.set_int("Sea", 3);
    s.set_int("Car0", 3);
    s.set_int("Bus0", 3);
    s.set_int("Truck0", 3);
    s.set_int("Coins", startingScore);
    s.set_int("LevelXP", 1);
    // The first rim, exhaust, guard, horn and roof of each of the ten vehicles come free.
    for (int v = 0; v < 10; ++v)
        for (const char* kind : {"Ring", "Exhaust", "Guard", "Horn", "Roof"})
            s.set_int(std::to_string(v) + kind + "0", 3);
}

void MainUtility::apply_resolution() {
    float scale = 0;
    switch (store().get_int("ResQuality")) {
        case 0: scale = 0.3f; break;
        case 1: scale = 0.5f; break;
        case 2: scale = 0.7f; break;
        case 3: scale = 1.0f; break;
        default: return;
    }
    int width = store().get_int("OriginalX");
    int height = store().get_int("OriginalY");
    // Nothing records the native size, so a save without one would shrink the screen to
    // nothing; keep the current resolution instead.
    if (width <= 0 || height <= 0) return;
    runtime().app().set_resolution(static_cast<int>(static_cast<float>(width) * scale),
                                   static_cast<int>(static_cast<float>(height) * scale), true);
}

void MainUtility::on_frame() {
    if (input().pressed("Escape")) {
        if (auto* menu = exitMenu.get()) menu->set_active(!menu->active_self());
    }
    if (input().pressed("H")) {
        store().delete_all();
        log().info("MainUtility: every saved key deleted");
    }
    if (input().pressed("E")) store().set_int("Coins", store().get_int("Coins") + 14000);
}

void MainUtility::Exit() { runtime().app().quit(); }

void MainUtility::SetTrue(engine::ObjectRef target) { engine::set_active(target, true); }

void MainUtility::SetFalse(engine::ObjectRef target) { engine::set_active(target, false); }

void MainUtility::ToggleObject(engine::ObjectRef target) {
    if (auto* o = target.get()) o->set_active(!o->active_self());
}

void MainUtility::LoadLevel(std::string scene) {
    engine::set_active(Loading, true);
    runtime().load_scene_async(scene);
}

void MainUtility::OpenURL(std::string address) { runtime().app().open_url(address); }

void MainUtility::LoadSubmitPage() { store().set_int("StartMenu", 0); }

void MainUtility::describe(engine::Schema<MainUtility>& s) {
    s.field("Loading", &MainUtility::Loading)
        .field("exitMenu", &MainUtility::exitMenu)
        .field("startingScore", &MainUtility::startingScore)
        .handler("Exit", &MainUtility::Exit)
        .handler("SetTrue", &MainUtility::SetTrue)
        .handler("SetFalse", &MainUtility::SetFalse)
        .handler("ToggleObject", &MainUtility::ToggleObject)
        .handler("LoadLevel", &MainUtility::LoadLevel)
        .handler("OpenURL", &MainUtility::OpenURL)
        .handler("LoadSubmitPage", &MainUtility::LoadSubmitPage);
}

CURBSIDE_COMPONENT(MainUtility)
