// Presentation state as components: interface widgets, audio, animation, particles,
// renderers and lights. Nothing draws them yet; the game sets them and tests read them.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

namespace engine {

class Text : public Component {
  public:
    std::string text;
    Color color;
    static void describe(Schema<Text>& s);
};

// A 3D text label in the world.
class TextMesh : public Component {
  public:
    std::string text;
    Color color;
    static void describe(Schema<TextMesh>& s);
};

class Button : public Component {
  public:
    bool interactable = true;
    std::vector<Binding> onClick;  // bound in the scene file
    // Listeners added by code run after the scene's bindings.
    void add_listener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    void remove_all_listeners() { listeners_.clear(); }
    // A player's click: nothing when not interactable or not active and enabled.
    void click();
    static void describe(Schema<Button>& s);

  private:
    std::vector<std::function<void()>> listeners_;
};

class Slider : public Component {
  public:
    float value = 0;  // read freely; write through set_value to tell the listeners
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    std::vector<Binding> onValueChanged;  // float handlers receive the new value
    // Clamps to [minValue, maxValue]; tells the listeners when the value changed.
    void set_value(float v);
    void add_listener(std::function<void(float)> f) { listeners_.push_back(std::move(f)); }
    void on_create() override { value = std::clamp(value, minValue, maxValue); }
    static void describe(Schema<Slider>& s);

  private:
    std::vector<std::function<void(float)>> listeners_;
};

class Image : public Component {
  public:
    Sprite sprite;
    Color color;
    float fillAmount = 1;
    MaterialRef material;
    static void describe(Schema<Image>& s);
};

class RawImage : public Component {
  public:
    std::string texture;  // what is shown (a file loaded at run time, for example)
    static void describe(Schema<RawImage>& s);
};

class InputField : public Component {
  public:
    std::string text;
    bool interactable = true;
    static void describe(Schema<InputField>& s);
};

class Dropdown : public Component {
  public:
    std::vector<std::string> options;
    int value = 0;
    std::vector<Binding> onValueChanged;  // int handlers receive the chosen index
    void set_value(int v);
    static void describe(Schema<Dropdown>& s);
};

class Toggle : public Component {
  public:
    bool isOn = false;  // read freely; write through set_value to tell the listeners
    bool interactable = true;
    std::vector<Binding> onValueChanged;  // bool handlers receive the new state
    // Tells the listeners when the state changed.
    void set_value(bool on);
    static void describe(Schema<Toggle>& s);
};

class SpriteRenderer : public Component {
  public:
    Sprite sprite;
    Color color;
    static void describe(Schema<SpriteRenderer>& s);
};

class AudioSource : public Component {
  public:
    Clip clip;
    bool loop = false;
    bool playOnAwake = false;  // play on start
    float volume = 1;
    float spatialBlend = 0;
    float pitch = 1;  // playback rate: an engine's note rises with it
    void play();
    void play_one_shot(const Clip& c);
    void stop();
    bool is_playing() const { return playing_; }
    // Every clip started, in order (tests read this).
    const std::vector<std::string>& played() const { return played_; }
    void on_start() override;
    static void describe(Schema<AudioSource>& s);

  private:
    bool playing_ = false;
    std::vector<std::string> played_;
};

class Animator : public Component {
  public:
    std::string state;  // the state last played
    bool playing = false;
    void play(std::string_view name);
    void stop_playback() { playing = false; }
    static void describe(Schema<Animator>& s);
};

class ParticleSystem : public Component {
  public:
    bool emitting = true;
    static void describe(Schema<ParticleSystem>& s);
};

class MeshRenderer : public Component {
  public:
    std::vector<MaterialRef> materials;
    MaterialRef material() const { return materials.empty() ? nullptr : materials.front(); }
    static void describe(Schema<MeshRenderer>& s);
};

class Light : public Component {
  public:
    Color color;
    float intensity = 1;
    static void describe(Schema<Light>& s);
};

}  // namespace engine
