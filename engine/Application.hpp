// The application around the game: quitting, the browser, device settings.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class Application {
  public:
    explicit Application(Log& log) : log_(log) {}

    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // Opens an http or https address in the browser; any other scheme is refused with a
    // log line. Returns whether it was handed on.
    bool open_url(std::string_view url);
    const std::vector<std::string>& opened_urls() const { return opened_; }
    // What actually opens the browser; unset (tests, headless) means only recording.
    void set_browser(std::function<void(const std::string&)> b) { browser_ = std::move(b); }

    // Named settings (device folders, service identifiers); empty when unset.
    std::string setting(std::string_view name) const;
    void set_setting(std::string name, std::string value) {
        settings_[std::move(name)] = std::move(value);
    }

    // Render and screen state that the game sets; nothing draws it yet.
    int quality_level = 3;
    int screen_width = 0, screen_height = 0;
    bool fullscreen = false;
    float listener_volume = 1;
    void set_resolution(int w, int h, bool full) {
        screen_width = w;
        screen_height = h;
        fullscreen = full;
    }

  private:
    Log& log_;
    bool quit_requested_ = false;
    std::vector<std::string> opened_;
    std::function<void(const std::string&)> browser_;
    std::map<std::string, std::string, std::less<>> settings_;
};

}  // namespace engine
