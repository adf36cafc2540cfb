/*
 * Fills the form from the store on start, and writes it back when the player submits. The restore
 * runs as a sequence because loading a picture from the avatar folder takes time to finish.
 * SubmitPlayer and restore both leave through LoadLevel, and the "StartMenu" value 3 written on
 * the way out is what makes the next restore go straight to the garage scene. Avatar choices are
 * stored as soon as they are made, apart from the rest of the form.
 */
#include "menus/Submit.hpp"

#include <charconv>
#include <optional>

#include "engine/Runtime.hpp"
#include "menus/ProfilePictures.hpp"
#include "sdk/Images.hpp"

namespace {

// A whole number as the form reads one: blanks around it and a sign allowed, nothing else.
std::optional<int> whole_number(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // from_chars takes a minus sign but not a plus, so the plus is removed here: " +21 " reads as
    // 21. In "+-5" the plus stays, which makes the parse fail.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses text with a tail, such as "21a"; ec covers text that does not start
    // with a number and values too large for int.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

void Submit::on_start() { start_sequence("restore", restore()); }

engine::Sequence Submit::restore() {
    auto& s = store();
    // There is no return after LoadLevel: the load is asynchronous and the form below is still
    // filled in meanwhile.
    if (s.get_int("StartMenu") == 3)
        LoadLevel(garageSceneName);
    else
        engine::set_active(skipButton, false);

    if (auto* field = nameInput.get()) field->text = s.get_string("PlayerName");
    if (auto* field = ageInput.get()) {
        // SubmitPlayer refuses age 0, so a stored 0 means no age and the field is left empty
        // instead of showing "0".
        int age = s.get_int("PlayerAge");
        field->text = age == 0 ? std::string() : std::to_string(age);
    }
    if (auto* list = truckInput.get()) list->value = s.get_int("PlayerTruck");

    // Number 0 counts as no preset chosen and leads to the folder. A preset goes to the first
    // image only, while a folder picture goes to every image in the list.
    if (int id = s.get_int("AvatarID"); id != 0) {
        show_picture(avatarImage.empty() ? nullptr : avatarImage[0].get(), avatars, id, "avatar",
                     log());
    } else if (auto* images = runtime().service<sdk::Images>()) {
        if (avatarPath.empty()) avatarPath = images->avatars_folder();
        // The folder must exist and hold something before its first entry, index 0, is asked for.
        if (images->ensure_folder(avatarPath) && !images->list(avatarPath).empty()) {
            auto load = images->load(avatarPath, 0);
            auto loaded = [load] { return load->done; };
            // The sequence is suspended here until the load reports done; a finished load may
            // still have no texture.
            co_await engine::until(loaded);
            // The whole picture, pivot at its lower-left corner, 100 pixels per unit: a sprite
            // is named after its texture, which carries the size. A refused picture (too big,
            // not a picture) leaves the images as they are.
            if (load->texture)
                for (const auto& ref : avatarImage)
                    if (auto* image = ref.get())
                        image->sprite = engine::Sprite{load->texture->name};
        }
    } else {
        log().error("Submit: no picture service; the avatar keeps its picture");
    }
    co_await engine::end_of_frame();
}

void Submit::SubmitPlayer() {
    std::string name = nameInput ? nameInput->text : std::string();
    std::string age_text = ageInput ? ageInput->text : std::string();
    std::optional<int> age = whole_number(age_text);
    // The test for an empty age must stay before *age, because reading an empty optional is
    // undefined. Text that is not a whole number is refused just like a blank field.
    if (name.empty() || age_text.empty() || !age || *age == 0) {
        if (auto* status = statusTXT.get()) {
            status->object().set_active(true);
            status->text = "Please fill informations or skip";
        }
        // Nothing has been stored yet, so a refused form leaves the earlier answers untouched.
        return;
    }
    auto& s = store();
    s.set_string("PlayerName", name);
    s.set_int("PlayerAge", *age);
    s.set_int("PlayerTruck", truckInput ? truckInput->value : 0);
    s.set_int("StartMenu", 3);
    LoadLevel(garageSceneName);
}

void Submit::SelectAvatar(int id) {
    // Checked before storing, so a wrong number changes neither the saved choice nor the image.
    if (id < 0 || id >= static_cast<int>(avatars.size())) {
        log().error("Submit: no avatar number " + std::to_string(id) + " (" +
                    std::to_string(avatars.size()) + " in the list); the choice stays as it was");
        return;
    }
    store().set_int("AvatarID", id);
    if (!avatarImage.empty())
        if (auto* image = avatarImage[0].get())
            image->sprite = avatars[static_cast<std::size_t>(id)];
}

void Submit::LoadLevel(std::string scene) {
    // Set for whichever scene is asked for, so leaving by a button without submitting also marks
    // the form as done.
    store().set_int("StartMenu", 3);
    // The panel is shown before the load begins, so that it covers the wait.
    engine::set_active(Loading, true);
    runtime().load_scene_async(scene);
}

void Submit::Exit() { runtime().app().quit(); }

void Submit::SetTrue(engine::ObjectRef target) { engine::set_active(target, true); }

void Submit::SetFalse(engine::ObjectRef target) { engine::set_active(target, false); }

void Submit::ToggleObject(engine::ObjectRef target) {
    // Flips the object's own active flag; an empty reference is ignored.
    if (auto* o = target.get()) o->set_active(!o->active_self());
}

void Submit::OpenURL(std::string url) { runtime().app().open_url(url); }

void Submit::describe(engine::Schema<Submit>& s) {
    s.field("Loading", &Submit::Loading)
        .field("avatarImage", &Submit::avatarImage)
        .field("avatars", &Submit::avatars)
        .field("nameInput", &Submit::nameInput)
        .field("ageInput", &Submit::ageInput)
        .field("truckInput", &Submit::truckInput)
        .field("statusTXT", &Submit::statusTXT)
        .field("garageSceneName", &Submit::garageSceneName)
        .field("avatarPath", &Submit::avatarPath)
        .field("skipButton", &Submit::skipButton)
        .handler("SubmitPlayer", &Submit::SubmitPlayer)
        .handler("SelectAvatar", &Submit::SelectAvatar)
        .handler("LoadLevel", &Submit::LoadLevel)
        .handler("Exit", &Submit::Exit)
        .handler("SetTrue", &Submit::SetTrue)
        .handler("SetFalse", &Submit::SetFalse)
        .handler("ToggleObject", &Submit::ToggleObject)
        .handler("OpenURL", &Submit::OpenURL);
}
CURBSIDE_COMPONENT(Submit)
