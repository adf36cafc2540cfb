// The attribution SDK as the game sees it: ad revenue records. The shipped implementation
// appends one JSON line per record to a local file, so revenue reports can be inspected:
//
//   {"source":"admob_sdk","revenue":0.012000000104308128,"currency":"USD","network":"..."}
//
// The file is "attribution.revenue.file" (a setting), else
// $XDG_DATA_HOME/curbside/ad-revenue.jsonl, else ~/.local/share/curbside/ad-revenue.jsonl. It
// is only ever appended to. Scenarios get RecordingAttribution, which keeps the records.
#pragma once
#include <string>
#include <vector>

namespace engine {
class Application;
class Log;
}  // namespace engine

namespace sdk {

struct AdRevenue {
    std::string source;    // who measured it: "admob_sdk"
    double revenue = 0;    // in currency units
    std::string currency;  // ISO 4217
    std::string network;   // the ad source that filled the ad; empty when unknown
};

class Attribution {
  public:
    virtual ~Attribution() = default;
    virtual void track_ad_revenue(const AdRevenue& record) = 0;
    // The device's push token, so pushes can be attributed; the last one given counts.
    virtual void set_push_token(const std::string& token) { push_token_ = token; }
    const std::string& push_token() const { return push_token_; }

  private:
    std::string push_token_;
};

// Appends each record to a file, one JSON object a line.
class FileAttribution final : public Attribution {
  public:
    FileAttribution(std::string path, engine::Log& log) : path_(std::move(path)), log_(log) {}
    void track_ad_revenue(const AdRevenue& record) override;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    engine::Log& log_;
};

// Keeps every record in memory (scenarios and tests read them back).
class RecordingAttribution final : public Attribution {
  public:
    void track_ad_revenue(const AdRevenue& record) override { records_.push_back(record); }
    const std::vector<AdRevenue>& records() const { return records_; }

  private:
    std::vector<AdRevenue> records_;
};

// The JSON line written for a record (no newline).
std::string revenue_line(const AdRevenue& record);
// The revenue file's path: the setting, else under the user's data folder.
std::string revenue_file_path(const engine::Application& app);

}  // namespace sdk
