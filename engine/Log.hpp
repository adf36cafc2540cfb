// The engine log: information, warning and error lines. The game's fixed texts go through
// unchanged; the sink decides how a line is shown (standard error, a file, a capture).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    // Writes info lines too when verbose; warnings and errors always go to the sink.
    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    // Where lines go besides the capture: nullptr for nowhere. Not owned.
    void set_stream(std::FILE* stream) { stream_ = stream; }
    // Every line is also kept in memory for tests and scenarios.
    const std::vector<LogLine>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    // Off for a long game session, on for tests and scenarios.
    void set_capture(bool on) { capture_ = on; }

  private:
    std::FILE* stream_ = stderr;
    std::vector<LogLine> lines_;
    bool capture_ = true;
};

}  // namespace engine
