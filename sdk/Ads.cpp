/*
 * Maps the ad enums to words, writes a response as one line of JSON and picks ad unit identifiers.
 * The format words live only in format_word: format_from_word searches by them and ad_unit builds
 * both its setting key and its fallback from them.
 */
#include "sdk/Ads.hpp"

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"

namespace sdk {

const char* format_word(AdFormat f) {
    switch (f) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
        case AdFormat::AppOpen:
            return "app-open";
    }
    return "";
}

std::optional<AdFormat> format_from_word(std::string_view w) {
    // The match is exact and case-sensitive. A new format must be added to this list as well as to
    // the switch in format_word.
    for (AdFormat f :
         {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen})
        if (w == format_word(f)) return f;
    return std::nullopt;
}

const char* app_state_name(AppState s) {
    return s == AppState::Foreground ? "Foreground" : "Background";
}

const char* adapter_state_name(AdapterState s) {
    return s == AdapterState::Ready ? "Ready" : "NotReady";
}

std::string ResponseInfo::to_string() const {
    // The ordered variant keeps keys as inserted; the plain one would sort them and put ResponseId
    // last.
    nlohmann::ordered_json j;
    j["ResponseId"] = response_id;
    j["MediationAdapterClassName"] = mediation_adapter_class_name;
    if (loaded_adapter) {
        j["LoadedAdapterResponseInfo"] = {{"AdapterClassName", loaded_adapter->adapter_class_name},
                                          {"AdSourceName", loaded_adapter->ad_source_name},
                                          {"AdSourceId", loaded_adapter->ad_source_id}};
    }
    // Ad source names come from settings and networks and may hold any bytes.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ad_unit(const engine::Application& app, AdFormat format,
                    const std::string& scene_value) {
    if (!scene_value.empty()) return scene_value;
    std::string key = std::string("ads.unit.") + format_word(format);
    // An empty setting counts as unset, so a rewarded ad then gets curbside-sim/rewarded.
    if (auto set = app.setting(key); !set.empty()) return set;
    return std::string("curbside-sim/") + format_word(format);
}

}  // namespace sdk
