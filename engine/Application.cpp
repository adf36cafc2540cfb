/*
 * Filters addresses by scheme before handing them to the browser callback, and looks up named
 * settings.
 */
#include "engine/Application.hpp"

#include "engine/Log.hpp"

namespace engine {

bool Application::open_url(std::string_view url) {
    auto starts = [&](std::string_view p) { return url.substr(0, p.size()) == p; };
    if (!starts("http://") && !starts("https://")) {
        log_.warning("Refused to open '" + std::string(url) +
                     "': only http and https addresses are opened");
        return false;
    }
    opened_.emplace_back(url);
    if (browser_) browser_(std::string(url));
    return true;
}

std::string Application::setting(std::string_view name) const {
    auto it = settings_.find(name);
    return it == settings_.end() ? std::string() : it->second;
}

}  // namespace engine
