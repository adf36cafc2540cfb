// The internet-availability check as the game sees it: one call with a result handler, which
// runs once per check, on the main thread, in a later frame.
//
// What ships (HttpConnectivity) checks for real, on a worker thread per check:
//   - no usable network interface (up, running, not loopback, with an address): result 1 at
//     once, nothing is sent;
//   - otherwise an HTTP GET to each configured test site in turn, each with a short
//     time-out: result 0 as soon as one answers with a 2xx or 3xx status, 2 when all fail.
// Settings: "net.sites", the test sites separated by blanks or commas (plain http:// only;
// an address of another scheme counts as failing), and "net.timeout.seconds" (default 3,
// from 0.1 to 30) for each site's connect, send and answer together. The worker touches
// nothing of the game: it gets a copy of the sites and hands back a number that the
// runtime's service step delivers; it is not waited for, so quitting never hangs on a slow
// site (a check whose game has gone just ends unheard). Scenarios get ScriptedConnectivity, whose
// answers the scenario sets.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Deferred.hpp"

namespace engine {
class Application;
class Log;
}  // namespace engine

namespace sdk {

enum class ConnectionResult { Working = 0, NetorkCardDisabled = 1, CannotReachWebsite = 2 };
// "Working", "NetorkCardDisabled", "CannotReachWebsite" (the middle one is spelt so).
const char* connection_result_name(ConnectionResult r);

class Connectivity {
  public:
    virtual ~Connectivity() = default;
    virtual void check(std::function<void(ConnectionResult)> done) = 0;
};

struct ConnectivitySettings {
    std::vector<std::string> sites{"http://connectivitycheck.gstatic.com/generate_204",
                                   "http://www.msftconnecttest.com/connecttest.txt"};
    double timeout_seconds = 3;
    static ConnectivitySettings from(const engine::Application& app, engine::Log& log);
};

// True when some interface is up, running, not the loopback, and has an IPv4 or IPv6
// address.
bool device_has_network();

// An http:// address taken apart; false for anything else.
struct HttpUrl {
    std::string host;
    std::string port = "80";
    std::string path = "/";
};
bool parse_http_url(std::string_view url, HttpUrl& out);

// One GET with a time-out over connect, send and answer; true on a 2xx or 3xx status line.
// Blocking: for the worker thread.
bool site_answers(const std::string& url, double timeout_seconds);

class HttpConnectivity final : public Connectivity {
  public:
    // has_network decides the "no network" answer (tests give their own).
    explicit HttpConnectivity(ConnectivitySettings settings,
                              std::function<bool()> has_network = device_has_network);
    void check(std::function<void(ConnectionResult)> done) override;
    // Once a frame: the results that came in are handed to their handlers.
    void step();
    // Checks asked for whose handler has not run yet.
    int pending() const { return int(checks_.size()); }
    // Blocks until every check under way has its result (not yet handed to its handler), or
    // the time-out passes; false on the time-out. For tests, which then call step().
    bool wait_for_results(std::chrono::milliseconds timeout) const;

  private:
    // What a worker hands back: -1 while under way, then the result's value.
    struct Outcome {
        std::mutex m;
        std::condition_variable cv;
        int value = -1;
        void set(int v);
        int get();
    };
    struct Check {
        std::function<void(ConnectionResult)> done;
        std::shared_ptr<Outcome> outcome;
    };
    ConnectivitySettings settings_;
    std::function<bool()> has_network_;
    std::vector<Check> checks_;
};

class ScriptedConnectivity final : public Connectivity {
  public:
    void check(std::function<void(ConnectionResult)> done) override;
    void step() { deferred_.run(); }
    std::vector<ConnectionResult> next;
    ConnectionResult standing = ConnectionResult::Working;
    int checks() const { return checks_; }

  private:
    Deferred deferred_;
    int checks_ = 0;
};

}  // namespace sdk
