// The application around the game: quitting, the browser, device settings.
#pragma once
#include <csignal>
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
    // Whether the game asked to quit, or the outside flag (see set_quit_flag) is set.
    bool quit_requested() const { return quit_requested_ || (quit_flag_ && *quit_flag_ != 0); }
    // A flag that a signal handler sets to end the game through the usual quit path; the
    // application only reads it. It must outlive the application.
    void set_quit_flag(const volatile std::sig_atomic_t* flag) { quit_flag_ = flag; }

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
    const volatile std::sig_atomic_t* quit_flag_ = nullptr;
    std::vector<std::string> opened_;
    std::function<void(const std::string&)> browser_;
    std::map<std::string, std::string, std::less<>> settings_;
};

}  // namespace engine
