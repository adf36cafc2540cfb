/*
 * Turns button presses into three kinds of step: raising progress counters in the store, setting
 * the time scale, and loading a scene. The advance handlers are built from the same small private
 * steps (Interstitial, Raise, Reload, Flush), and each mode has its own pair of keys, so progress
 * in one mode leaves the others alone. Raise changes the store only; writing it out is the
 * separate Flush. Handlers that replay a level reload the current scene, while those that leave
 * the mode load "giris".
 */
#include "flow/Success.hpp"

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "monetisation/Admobads.hpp"
#include "sdk/Addressables.hpp"

void Success::describe(engine::Schema<Success>& s) {
    s.field("LoadingTXT", &Success::LoadingTXT)
        .field("manager", &Success::manager)
        .field("garageName", &Success::garageName)
        .handler("Continue", &Success::Continue)
        .handler("Continuefinish", &Success::Continuefinish)
        .handler("arabasonlevel", &Success::arabasonlevel)
        .handler("contuneucak", &Success::contuneucak)
        .handler("ucaksonlevel", &Success::ucaksonlevel)
        .handler("contuneuoyun", &Success::contuneuoyun)
        .handler("levelsniperson", &Success::levelsniperson)
        .handler("Retry", &Success::Retry)
        .handler("Exit", &Success::Exit)
        .handler("durdur", &Success::durdur)
        .handler("devam", &Success::devam)
        .handler("ActiveHelper", &Success::ActiveHelper)
        .handler("kays", &Success::kays)
        .handler("egitim1", &Success::egitim1)
        .handler("egitim2", &Success::egitim2)
        .handler("egitim3", &Success::egitim3)
        .handler("egitim4", &Success::egitim4)
        .handler("egitim5", &Success::egitim5)
        .handler("egitim6", &Success::egitim6);
}

void Success::on_start() { start_sequence("FirstFrame", FirstFrame()); }

// Waits out the first frame and changes nothing.
engine::Sequence Success::FirstFrame() { co_await engine::end_of_frame(); }

// Shows nothing when ads are removed or none is loaded; the caller goes on at once.
void Success::Interstitial() {
    // Without an ad controller the step is skipped, and the handler that called it still carries
    // on.
    if (auto* ads = Admobads::Instance()) ads->ShowAdInter();
}

// The counts are unbounded: one past the largest integer wraps round rather than overflowing.
void Success::Raise(const char* key) {
    store().set_int(key, T_Money::add_wrapping(store().get_int(key), 1));
}
void Success::Reload() { runtime().reload_scene(); }
void Success::Flush() { store().flush(); }

void Success::Continue() {
    Interstitial();
    Raise("TruckLevelNum");
    Raise("TruckLevelID");
    Reload();
}

// Raises no key, so the reloaded scene finds the same level index as before.
void Success::Continuefinish() {
    Interstitial();
    Reload();
}

void Success::arabasonlevel() {
    Flush();
    Raise("TruckLevelNum");
    runtime().load_scene("giris");
}

// Both keys go up before Reload, because the loader in the replayed scene picks the level from the
// stored index. With 4 in each key, both hold 5 by the time the scene is reloaded.
void Success::contuneucak() {
    Interstitial();
    Raise("TruckLevelNumucak");
    Raise("TruckLevelIDucak");
    Reload();
    Flush();
}

// Raises the count but leaves the index alone, then goes to "giris" instead of replaying the mode
// scene.
void Success::ucaksonlevel() {
    Interstitial();
    Raise("TruckLevelNumucak");
    runtime().load_scene("giris");
    Flush();
}

void Success::contuneuoyun() {
    Interstitial();
    Raise("TruckLevelIDsniper");
    Reload();
    Flush();
}

void Success::levelsniperson() {
    Interstitial();
    Raise("TruckLevelNumsniper");
    runtime().load_scene("giris");
    Flush();
}

void Success::Retry() {
    // The time scale is global and survives a reload, so after durdur the replayed level would
    // stand still without this.
    runtime().set_time_scale(1);
    Reload();
}

void Success::Exit() {
    if (auto* ads = Admobads::Instance()) ads->HideAd();
    runtime().set_time_scale(1);
    if (auto* assets = runtime().service<sdk::Addressables>()) {
        // Returns after this request so that the fallback below does not start a second load of
        // the same scene.
        assets->load_scene_async("giris", sdk::LoadSceneMode::Single, true, 100);
        return;
    }
    // Without the asset layer the runtime's own loader still takes the player out.
    log().error("Success: no addressable asset layer; loading \"giris\" directly");
    runtime().load_scene_async("giris");
}

void Success::durdur() { runtime().set_time_scale(0); }
void Success::devam() { runtime().set_time_scale(1); }

// Flips the help object's own active flag, so the same button opens and closes it. Without a
// manager the press does nothing.
void Success::ActiveHelper() {
    if (auto* m = manager.get()) engine::set_active(m->Helper, !engine::active_self(m->Helper));
}

// Stores the same "egitim" mark that egitim6 sets at its end, but stays in the current scene.
void Success::kays() {
    store().set_int("egitim", 1);
    Flush();
}

// The tutorial steps load scenes by number, one above the number in the handler's name: egitim1
// loads 2 and egitim5 loads 6. They depend on the scene numbering staying as it is.
void Success::egitim1() { runtime().load_scene(2); }
void Success::egitim2() { runtime().load_scene(3); }
void Success::egitim3() { runtime().load_scene(4); }
void Success::egitim4() { runtime().load_scene(5); }
void Success::egitim5() { runtime().load_scene(6); }

void Success::egitim6() {
    if (auto* ads = Admobads::Instance()) ads->HideAd();
    // This is the string "0", so the scene is asked for by name, unlike the numbered loads of the
    // earlier steps.
    runtime().load_scene("0");
    store().set_int("egitim", 1);
    Flush();
}

CURBSIDE_COMPONENT(Success)
