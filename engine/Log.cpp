/*
 * Keeps log lines in memory while capture is on and writes them, prefixed by level, to the stream
 * if one is set.
 */
#include "engine/Log.hpp"

namespace engine {

void Log::write(LogLevel level, std::string_view text) {
    if (capture_) lines_.push_back({level, std::string(text)});
    if (!stream_) return;
    const char* prefix = level == LogLevel::Info      ? ""
                         : level == LogLevel::Warning ? "warning: "
                                                      : "error: ";
    // The view may lack a terminating zero, so its length bounds the print.
    std::fprintf(stream_, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    std::fflush(stream_);
}

}  // namespace engine
