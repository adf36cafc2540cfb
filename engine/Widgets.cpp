/*
 * Gives the widgets' fields their names and carries out the few actions the widgets have. Each
 * describe() pairs names with members in a Schema. Clicks and value changes share one pattern:
 * test whether anything should happen, store any new state, then call the handlers, with the
 * scene's bindings ahead of listeners added by code. Sound and animation calls only change state
 * that can be read back.
 */
#include "engine/Widgets.hpp"

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"

namespace engine {

void Text::describe(Schema<Text>& s) { s.field("text", &Text::text).field("color", &Text::color); }
void TextMesh::describe(Schema<TextMesh>& s) {
    s.field("text", &TextMesh::text).field("color", &TextMesh::color);
}

void Button::describe(Schema<Button>& s) {
    s.field("interactable", &Button::interactable).field("onClick", &Button::onClick);
}

void Button::click() {
    if (!interactable || !is_active_and_enabled()) return;
    // A handler may drop the last other reference to this button; keep holds it alive until both
    // loops are done.
    auto keep = shared_from_this();
    for (const auto& b : std::vector(onClick)) b.invoke();
    // Looping over a copy lets a listener add or clear listeners without upsetting the loop. The
    // copy is taken after the bindings ran, so a listener added by a binding still runs in this
    // click, while one added by a listener waits for the next.
    for (const auto& f : std::vector(listeners_)) f();
}

void Slider::describe(Schema<Slider>& s) {
    s.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("interactable", &Slider::interactable)
        .field("onValueChanged", &Slider::onValueChanged);
}

void Slider::set_value(float v) {
    // std::clamp needs minValue <= maxValue. Clamping comes before the comparison, so with a
    // maximum of 1 and a value already at 1, set_value(5) tells nobody.
    v = std::clamp(v, minValue, maxValue);
    if (v == value) return;
    // Stored before the handlers run, so they read the new value, and a handler that sets the same
    // value again returns at once instead of recursing.
    value = v;
    auto keep = shared_from_this();
    for (const auto& b : std::vector(onValueChanged)) b.invoke(HandlerArg{v});
    for (const auto& f : std::vector(listeners_)) f(v);
}

void Image::describe(Schema<Image>& s) {
    s.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fillAmount", &Image::fillAmount)
        .field("material", &Image::material);
}

void RawImage::describe(Schema<RawImage>& s) { s.field("texture", &RawImage::texture); }

void InputField::describe(Schema<InputField>& s) {
    s.field("text", &InputField::text).field("interactable", &InputField::interactable);
}

void Dropdown::describe(Schema<Dropdown>& s) {
    s.field("options", &Dropdown::options)
        .field("value", &Dropdown::value)
        .field("onValueChanged", &Dropdown::onValueChanged);
}

void Dropdown::set_value(int v) {
    if (v == value) return;
    // Stored first for the same reason as in Slider; choosing the current index again is silent.
    value = v;
    auto keep = shared_from_this();
    for (const auto& b : std::vector(onValueChanged)) b.invoke(HandlerArg{v});
}

void Toggle::describe(Schema<Toggle>& s) {
    s.field("isOn", &Toggle::isOn)
        .field("interactable", &Toggle::interactable)
        .field("onValueChanged", &Toggle::onValueChanged);
}

void Toggle::set_value(bool on) {
    if (on == isOn) return;
    isOn = on;
    // Keeps the toggle alive while its bindings run, as one of them may release it.
    auto keep = shared_from_this();
    for (const auto& b : std::vector(onValueChanged)) b.invoke(HandlerArg{on});
}

void SpriteRenderer::describe(Schema<SpriteRenderer>& s) {
    s.field("sprite", &SpriteRenderer::sprite).field("color", &SpriteRenderer::color);
}

void AudioSource::describe(Schema<AudioSource>& s) {
    s.field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("pitch", &AudioSource::pitch);
}

void AudioSource::play() {
    if (!enabled() || !object().active_in_hierarchy()) return;
    // Without a clip this ends any playing state and records nothing. The flag then stays set
    // until stop() or a play() without a clip, as no clock clears it.
    playing_ = static_cast<bool>(clip);
    if (clip) played_.push_back(clip.name);
}

void AudioSource::play_one_shot(const Clip& c) {
    if (!enabled() || !object().active_in_hierarchy() || !c) return;
    // Only the record grows: playing_ keeps describing the main clip.
    played_.push_back(c.name);
}

void AudioSource::stop() { playing_ = false; }

void AudioSource::on_start() {
    // Going through play() applies the same enabled and active test to the automatic start.
    if (playOnAwake) play();
}

void Animator::describe(Schema<Animator>& s) {
    s.field("state", &Animator::state).field("playing", &Animator::playing);
}

void Animator::play(std::string_view name) {
    state = std::string(name);
    playing = true;
}

void ParticleSystem::describe(Schema<ParticleSystem>& s) {
    s.field("emitting", &ParticleSystem::emitting);
}
void MeshRenderer::describe(Schema<MeshRenderer>& s) {
    s.field("materials", &MeshRenderer::materials);
}
void Light::describe(Schema<Light>& s) {
    s.field("color", &Light::color).field("intensity", &Light::intensity);
}

}  // namespace engine

using engine::Animator;
using engine::AudioSource;
using engine::Button;
using engine::Dropdown;
using engine::Image;
using engine::InputField;
using engine::Light;
using engine::MeshRenderer;
using engine::ParticleSystem;
using engine::RawImage;
using engine::Slider;
using engine::SpriteRenderer;
using engine::Text;
using engine::TextMesh;
using engine::Toggle;
CURBSIDE_COMPONENT(Text)
CURBSIDE_COMPONENT(TextMesh)
CURBSIDE_COMPONENT(Button)
CURBSIDE_COMPONENT(Slider)
CURBSIDE_COMPONENT(Image)
CURBSIDE_COMPONENT(RawImage)
CURBSIDE_COMPONENT(InputField)
CURBSIDE_COMPONENT(Dropdown)
CURBSIDE_COMPONENT(Toggle)
CURBSIDE_COMPONENT(SpriteRenderer)
CURBSIDE_COMPONENT(AudioSource)
CURBSIDE_COMPONENT(Animator)
CURBSIDE_COMPONENT(ParticleSystem)
CURBSIDE_COMPONENT(MeshRenderer)
CURBSIDE_COMPONENT(Light)
