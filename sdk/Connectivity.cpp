/*
 * Each check puts an entry in a list and starts a detached worker; the two share only a
 * mutex-guarded outcome, which the per-frame step polls before it runs the handler. The worker
 * takes the sites in order through URL parsing, name lookup, a non-blocking connect and a minimal
 * HTTP exchange, with one deadline per site. The scripted variant takes its answers from scenario
 * commands instead and posts them to a deferred queue. At the end an extension is registered that
 * picks the variant by run mode and adds its step to the runtime.
 */
#include "sdk/Connectivity.hpp"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "engine/Application.hpp"
#include "engine/Extensions.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"

namespace sdk {

const char* connection_result_name(ConnectionResult r) {
    switch (r) {
        case ConnectionResult::Working:
            return "Working";
        case ConnectionResult::NetorkCardDisabled:
            return "NetorkCardDisabled";
        default:
            return "CannotReachWebsite";
    }
}

// A setting that is absent leaves the default in place. A non-empty net.sites replaces the whole
// default list rather than adding to it.
ConnectivitySettings ConnectivitySettings::from(const engine::Application& app, engine::Log& log) {
    ConnectivitySettings s;
    if (auto sites = app.setting("net.sites"); !sites.empty()) {
        s.sites.clear();
        std::string word;
        // The added blank closes the last word, which would otherwise never be stored. Runs of
        // separators give no empty entries: "a, b" yields just a and b.
        for (char c : sites + " ") {
            if (c == ' ' || c == ',' || c == '\t') {
                if (!word.empty()) s.sites.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    if (auto t = app.setting("net.timeout.seconds"); !t.empty()) {
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // strtod stops at the first character it cannot use, so "5s" leaves end on the s and is
        // refused, as are 0 and 31, which are out of range.
        if (!*end && std::isfinite(v) && v >= 0.1 && v <= 30)
            s.timeout_seconds = v;
        else
            log.error("Setting net.timeout.seconds must be a number from 0.1 to 30, found \"" + t +
                      "\"; keeping 3");
    }
    return s;
}

bool device_has_network() {
    ifaddrs* list = nullptr;
    // A failed query is reported as no network.
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null ifa_addr that must not
        // be read.
        if (!i->ifa_addr) continue;
        int family = i->ifa_addr->sa_family;
        bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        found = up && !(i->ifa_flags & IFF_LOOPBACK) && (family == AF_INET || family == AF_INET6);
    }
    // The loop ends through its condition and not by a return, so the list is freed whether or not
    // an interface was found.
    freeifaddrs(list);
    return found;
}

bool parse_http_url(std::string_view url, HttpUrl& out) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    url.remove_prefix(scheme.size());
    auto slash = url.find('/');
    // Without a slash the position is npos, and substr then takes the whole rest as the authority.
    std::string_view authority = url.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    // An IPv6 address has colons of its own, so the port is looked for only after the closing
    // bracket.
    if (authority.front() == '[') {  // [::1]:8080
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':') return false;
        if (!authority.empty()) out.port = std::string(authority.substr(1));
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        out.port = std::string(authority.substr(colon + 1));
    }
    // "host:" leaves an empty port and ends here. The limit of five characters also keeps
    // std::stoi below from overflowing: the largest value it can meet is 99999.
    if (host.empty() || out.port.empty() || out.port.size() > 5) return false;
    for (char c : out.port)
        if (c < '0' || c > '9') return false;
    if (std::stoi(out.port) > 65535 || std::stoi(out.port) == 0) return false;
    // Nothing that could bend the request line: the path goes out as written.
    for (char c : out.path)
        if (c <= ' ' || c == 0x7f) return false;
    for (char c : host)
        if (c <= ' ' || c == 0x7f || c == '/') return false;
    out.host = std::string(host);
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait for ever". Less than a whole
// millisecond counts as 0.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The socket, connected before the deadline, or -1.
int connect_before(const addrinfo* a, Clock::time_point deadline) {
    // With a non-blocking socket connect returns at once, usually with EINPROGRESS, so that the
    // wait can be done by poll, which takes a time-out.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // A socket becomes writable when its connect has ended, well or badly; SO_ERROR tells
        // which.
        if (poll(&p, 1, ms_left(deadline)) == 1 &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            return fd;
    }
    // Every failure after the socket was opened closes it here, so the caller owns a descriptor
    // only when it gets one back.
    close(fd);
    return -1;
}

// Leaves fd open in every case; site_answers closes it.
bool exchange(int fd, const HttpUrl& u, Clock::time_point deadline) {
    std::string request = "GET " + u.path + " HTTP/1.0\r\nHost: " + u.host +
                          "\r\nUser-Agent: curbside-connection-check\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, ms_left(deadline)) != 1) return false;
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the other side into an error return; without it SIGPIPE could end the whole
        // process.
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    std::string answer;
    // Only the status line matters, so reading stops at the first line end, or once 512 bytes have
    // come without one. If the site closes early, what has arrived is still judged below.
    while (answer.find("\r\n") == std::string::npos && answer.size() < 512) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms_left(deadline)) != 1) return false;
        char buf[256];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, std::size_t(n));
    }
    // "HTTP/1.1 204 No Content"
    if (answer.compare(0, 5, "HTTP/") != 0) return false;
    auto space = answer.find(' ');
    // The three status digits sit at space + 1 to space + 3. In "HTTP/1.1 204" the space is at 8,
    // so at least 12 characters are needed.
    if (space == std::string::npos || space + 4 > answer.size()) return false;
    char first = answer[space + 1];
    bool digits = std::isdigit(static_cast<unsigned char>(answer[space + 2])) &&
                  std::isdigit(static_cast<unsigned char>(answer[space + 3]));
    return digits && (first == '2' || first == '3');
}

}  // namespace

bool site_answers(const std::string& url, double timeout_seconds) {
    HttpUrl u;
    if (!parse_http_url(url, u)) return false;
    // Taken before the name lookup, so the time that takes is missing from what connect and
    // exchange get. All addresses of the site share this one deadline.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::llround(timeout_seconds * 1000));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(u.host.c_str(), u.port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    // Addresses are tried in the order the lookup gave, IPv4 and IPv6 alike, until one answers or
    // the time is used up.
    for (addrinfo* a = found; a && !ok && ms_left(deadline) > 0; a = a->ai_next) {
        int fd = connect_before(a, deadline);
        if (fd < 0) continue;
        ok = exchange(fd, u, deadline);
        close(fd);
    }
    freeaddrinfo(found);
    return ok;
}

HttpConnectivity::HttpConnectivity(ConnectivitySettings settings, std::function<bool()> has_network)
    : settings_(std::move(settings)), has_network_(std::move(has_network)) {}

// The lock is released before the notify, so a woken waiter need not block on it again.
void HttpConnectivity::Outcome::set(int v) {
    {
        std::lock_guard<std::mutex> lock(m);
        value = v;
    }
    cv.notify_all();
}

int HttpConnectivity::Outcome::get() {
    std::lock_guard<std::mutex> lock(m);
    return value;
}

// The worker captures copies and its own reference to the outcome, never this object, so it can
// outlive the HttpConnectivity. Without a network the result is set at once, but the handler still
// waits for step.
void HttpConnectivity::check(std::function<void(ConnectionResult)> done) {
    auto outcome = std::make_shared<Outcome>();
    if (!has_network_()) {
        outcome->set(int(ConnectionResult::NetorkCardDisabled));
    } else {
        std::thread([outcome, sites = settings_.sites, timeout = settings_.timeout_seconds] {
            for (const auto& site : sites)
                if (site_answers(site, timeout))
                    return outcome->set(int(ConnectionResult::Working));
            // Reached when no site answered, which includes an empty site list.
            outcome->set(int(ConnectionResult::CannotReachWebsite));
        }).detach();
    }
    checks_.push_back({std::move(done), std::move(outcome)});
}

void HttpConnectivity::step() {
    // Handlers may ask for another check: take the finished ones out first.
    std::vector<std::pair<Check, int>> finished;
    for (auto it = checks_.begin(); it != checks_.end();) {
        int v = it->outcome->get();
        // Results are 0 to 2, so a negative value means the worker is still busy and the check
        // stays in the list.
        if (v < 0) {
            ++it;
            continue;
        }
        // Finished checks keep the order they were asked for in, but a slow earlier one does not
        // hold back a later one.
        finished.emplace_back(std::move(*it), v);
        it = checks_.erase(it);
    }
    for (auto& [c, v] : finished)
        if (c.done) c.done(static_cast<ConnectionResult>(v));
}

bool HttpConnectivity::wait_for_results(std::chrono::milliseconds timeout) const {
    // One deadline covers all the checks together, not each in turn.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& c : checks_) {
        std::unique_lock<std::mutex> lock(c.outcome->m);
        if (!c.outcome->cv.wait_until(lock, deadline, [&] { return c.outcome->value >= 0; }))
            return false;
    }
    return true;
}

// Answers queued in next are used up first, then standing applies: with next holding
// CannotReachWebsite and standing Working, the first check fails and the second works. The result
// is fixed here, so a scenario command given before the handler runs no longer changes it.
void ScriptedConnectivity::check(std::function<void(ConnectionResult)> done) {
    ++checks_;
    ConnectionResult r = standing;
    if (!next.empty()) {
        r = next.front();
        next.erase(next.begin());
    }
    deferred_.post([done, r] {
        if (done) done(r);
    });
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

std::optional<sdk::ConnectionResult> result_word(const std::string& w) {
    if (w == "working") return sdk::ConnectionResult::Working;
    if (w == "no-network") return sdk::ConnectionResult::NetorkCardDisabled;
    if (w == "unreachable") return sdk::ConnectionResult::CannotReachWebsite;
    return std::nullopt;
}

// Null when the service is not the scripted one; the commands then report that instead of acting.
sdk::ScriptedConnectivity* scripted(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedConnectivity*>(r.runtime().service<sdk::Connectivity>());
}

// Returns an empty string on success, else the text of what went wrong.
std::string net_command(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: net next working|no-network|unreachable, net always "
        "working|no-network|unreachable";
    auto* c = scripted(r);
    if (!c) return "no scripted connection check";
    if (a.size() != 2) return usage;
    auto res = result_word(a[1]);
    if (!res) return usage;
    if (a[0] == "next")
        c->next.push_back(*res);
    else if (a[0] == "always")
        c->standing = *res;
    else
        return usage;
    return {};
}

std::string expect_net(engine::ScenarioRunner& r, const Args& a) {
    auto* c = scripted(r);
    if (!c) return "no scripted connection check";
    if (a.size() != 2 || a[0] != "checks") return "usage: expect net checks N";
    auto found = std::to_string(c->checks());
    // Compared as text, so "02" does not match a count of 2.
    return found == a[1] ? "" : "expected " + a[1] + " connection checks, found " + found;
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    if (mode == engine::RunMode::Game) {
        auto c = std::make_shared<sdk::HttpConnectivity>(
            sdk::ConnectivitySettings::from(rt.app(), rt.log()));
        rt.set_service<sdk::Connectivity>(c);
        // The lambda holds a shared_ptr, so the service lives at least as long as its step.
        rt.add_service_step([c] { c->step(); });
        return;
    }
    auto c = std::make_shared<sdk::ScriptedConnectivity>();
    rt.set_service<sdk::Connectivity>(c);
    rt.add_service_step([c] { c->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("net", net_command);
    runner.add_command("expect net", expect_net, true);
}

// The constant exists for its initialiser, which registers the extension during static
// initialisation.
[[maybe_unused]] const bool registered = engine::register_extension({"net", install, commands});

}  // namespace
