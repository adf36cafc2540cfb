// The real connection check against servers of the test's own on the loopback: nothing
// here leaves this machine. A worker's result is waited for with wait_for_results, then
// handed over by step(), as the runtime's service step does each frame.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sdk/Connectivity.hpp"
#include "sdk/Push.hpp"

namespace {

using sdk::ConnectionResult;
using namespace std::chrono_literals;

// A loopback HTTP server that answers every request with one fixed status line.
class TinyServer {
  public:
    // The address is zeroed, so its port is 0 and the kernel picks a free one, which lets several
    // servers run side by side in one test. getsockname then reads the chosen port back for url().
    // The thread starts last, once fd_ and port_ hold their final values.
    explicit TinyServer(std::string status_line) : status_(std::move(status_line)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // From here connections queue in the backlog, so a client may connect before serve() has
        // reached its first accept.
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is usually blocked in accept, where it can't see stop_. Shutting the listening
    // socket down makes that accept fail, so serve() returns and join() can finish. The join has
    // to come before the members go, since the thread uses them.
    ~TinyServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path = "/generate_204") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }
    std::string last_request() const { return last_; }

  private:
    // Handles one connection at a time: read once, count, answer, close. A failed accept ends the
    // loop, which is how the destructor gets the thread out.
    void serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[1024];
            ssize_t n = recv(c, buf, sizeof buf, 0);
            // Replaces the text of the previous request, so last_request() shows the latest one
            // alone.
            if (n > 0) last_.assign(buf, std::size_t(n));
            // Counted before the answer is sent, so a check that has its answer finds the count
            // already raised. A connection that sends nothing counts too.
            ++requests_;
            std::string answer = status_ + "\r\nContent-Length: 0\r\n\r\n";
            // MSG_NOSIGNAL turns a write to a client that has hung up into an error return;
            // otherwise SIGPIPE would end the whole test program.
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    std::string status_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::string last_;
    std::thread thread_;
};

// An address on the loopback where nothing listens: connecting is refused at once.
std::string refusing_url() {
    // Binding to port 0 serves only to obtain a free port number. The socket never listens and is
    // closed before the URL is returned.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
}

// One check over the sites, with a network reported; the results its handler got.
std::vector<ConnectionResult> check_once(std::vector<std::string> sites) {
    sdk::ConnectivitySettings s;
    s.sites = std::move(sites);
    s.timeout_seconds = 2;
    sdk::HttpConnectivity net(s, [] { return true; });
    std::vector<ConnectionResult> got;
    net.check([&](ConnectionResult r) { got.push_back(r); });
    EXPECT_TRUE(got.empty()) << "the handler runs from a later step, not inside check()";
    // Waits up to five seconds for the worker's result but doesn't run the handler; that is left
    // to step().
    EXPECT_TRUE(net.wait_for_results(5s));
    net.step();
    // The first step delivers the result. The second would show up a result handed over twice, as
    // callers compare the whole list with one expected entry.
    net.step();
    return got;
}

// With the network reported as down, the answer is ready for the first step() without waiting for
// a worker. The live server is in the site list so that its count of 0 proves nothing was sent.
TEST(Connectivity, NoNetworkAnswersOneAtOnceAndSendsNothing) {
    TinyServer server("HTTP/1.1 204 No Content");
    sdk::ConnectivitySettings s;
    s.sites = {server.url()};
    sdk::HttpConnectivity net(s, [] { return false; });
    std::vector<ConnectionResult> got;
    net.check([&](ConnectionResult r) { got.push_back(r); });
    EXPECT_TRUE(got.empty());
    net.step();
    EXPECT_EQ(got, std::vector{ConnectionResult::NetorkCardDisabled});
    EXPECT_EQ(server.requests(), 0);
}

TEST(Connectivity, ResultsOverLoopbackSites) {
    TinyServer ok("HTTP/1.1 204 No Content");
    TinyServer moved("HTTP/1.0 302 Found");
    TinyServer broken("HTTP/1.1 500 Internal Server Error");
    TinyServer junk("SSH-2.0-OpenSSH");
    std::string refused = refusing_url();
    struct Case {
        const char* what;
        std::vector<std::string> sites;
        ConnectionResult want;
    };
    // Any well-formed 204 or 302 status counts as an answer, under HTTP/1.0 or 1.1, while a 500 or
    // a line that isn't HTTP doesn't. Failures move on to the next site, and an empty list ends as
    // CannotReachWebsite.
    const std::vector<Case> cases{
        {"one site answers", {ok.url()}, ConnectionResult::Working},
        {"a redirect is an answer", {moved.url()}, ConnectionResult::Working},
        {"the second site answers after a refusal", {refused, ok.url()}, ConnectionResult::Working},
        {"every site refuses", {refused, refused}, ConnectionResult::CannotReachWebsite},
        {"a server error is no answer", {broken.url()}, ConnectionResult::CannotReachWebsite},
        {"not HTTP is no answer", {junk.url()}, ConnectionResult::CannotReachWebsite},
        {"other schemes are not tried",
         {"https://127.0.0.1:1/"},
         ConnectionResult::CannotReachWebsite},
        {"no sites at all", {}, ConnectionResult::CannotReachWebsite},
    };
    for (const auto& c : cases) EXPECT_EQ(check_once(c.sites), std::vector{c.want}) << c.what;
    // Checks the bytes as sent: the path from the URL, HTTP/1.0, and a Host line without the port,
    // although the server listens on a port of its own.
    EXPECT_NE(ok.last_request().find("GET /generate_204 HTTP/1.0\r\nHost: 127.0.0.1\r\n"),
              std::string::npos);
}

// Both servers would answer, so the second one's count of 0 shows that sites are tried in order
// and the rest are skipped after a success.
TEST(Connectivity, TheFirstAnsweringSiteEndsTheCheck) {
    TinyServer first("HTTP/1.1 204 No Content");
    TinyServer second("HTTP/1.1 204 No Content");
    EXPECT_EQ(check_once({first.url(), second.url()}), std::vector{ConnectionResult::Working});
    EXPECT_EQ(first.requests(), 1);
    EXPECT_EQ(second.requests(), 0);
}

TEST(Connectivity, TwoChecksInARowEachAnswerOnce) {
    TinyServer ok("HTTP/1.1 204 No Content");
    sdk::ConnectivitySettings s;
    s.sites = {ok.url()};
    sdk::HttpConnectivity net(s, [] { return true; });
    int calls = 0;
    // A retry from inside the handler is a new check, answered by a later step.
    net.check([&](ConnectionResult) {
        ++calls;
        net.check([&](ConnectionResult) { ++calls; });
    });
    ASSERT_TRUE(net.wait_for_results(5s));
    net.step();
    // Still 1 after this step: the inner check was only started by the handler, and its result
    // needs its own wait and a later step.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(net.wait_for_results(5s));
    net.step();
    // A spare step with nothing left to deliver, so calls must stay at 2.
    net.step();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(net.pending(), 0);
}

TEST(Connectivity, UrlsThatCouldBendTheRequestAreRefused) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
    };
    // Accepted URLs show the defaults: port 80, path "/", and IPv6 brackets dropped from the host.
    // Refused ones include a space in the host, user info, a port above 65535, trailing letters
    // after the port, and a line break in the path, which would otherwise add a header line to the
    // request.
    const Case cases[] = {
        {"http://example.test/generate_204", true, "example.test", "80", "/generate_204"},
        {"http://example.test", true, "example.test", "80", "/"},
        {"http://127.0.0.1:8080/x", true, "127.0.0.1", "8080", "/x"},
        {"http://[::1]:8080/", true, "::1", "8080", "/"},
        {"https://example.test/", false, "", "", ""},
        {"http://", false, "", "", ""},
        {"http://a b/", false, "", "", ""},
        {"http://host/x\r\nEvil: 1", false, "", "", ""},
        {"http://user@host/", false, "", "", ""},
        {"http://host:99999/", false, "", "", ""},
        {"http://host:80a/", false, "", "", ""},
    };
    for (const auto& c : cases) {
        sdk::HttpUrl u;
        ASSERT_EQ(sdk::parse_http_url(c.url, u), c.ok) << c.url;
        // For a refused URL only the return value matters; what is left in u is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.port, c.port) << c.url;
        EXPECT_EQ(u.path, c.path) << c.url;
    }
}

TEST(PushToken, OnlyTheFirstFourCharactersAreShown) {
    EXPECT_EQ(sdk::masked_token("abcd1234secret"), "abcd…");
    EXPECT_EQ(sdk::masked_token("ab"), "ab…");
    EXPECT_EQ(sdk::masked_token(""), "…");
    // Whole characters: a token with non-ASCII letters is not cut inside one.
    EXPECT_EQ(sdk::masked_token("ççççç"), "çççç…");
}

}  // namespace
