// The server under traffic a hostile client on the local network can send:
// slow and idle connections, oversized heads, bodies it must not read, other
// hosts' names, and a second copy of the program on the same port.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/http_limits.h"
#include "testing/eventually.h"
#include "testing/process_usage.h"
#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;
using testing::StartsWith;
namespace limits = webui::http_limits;

namespace {

// A plain TCP connection to the server, from a chosen loopback address.
class Raw {
  public:
    explicit Raw(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        waiting_since_ = std::chrono::steady_clock::now();
    }
    ~Raw() { close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    // False once the server no longer takes what is sent.
    bool send(const std::string& text) {
        sent_at_ = std::chrono::steady_clock::now();
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Everything the server sends until it closes the connection or the time
    // is up.
    std::string receive(std::chrono::milliseconds within, bool* closed = nullptr) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed != nullptr) *closed = true;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // One whole answer, head and body, or what came of it before the time
    // was up or the connection ended.
    std::string answer(std::chrono::milliseconds within) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const std::size_t head_end = got.find("\r\n\r\n");
            const std::size_t length_at = got.find("Content-Length: ");
            if (head_end != std::string::npos && length_at < head_end &&
                got.size() >= head_end + 4 + std::stoul(got.substr(length_at + 16))) {
                waiting_since_ = std::chrono::steady_clock::now();
                return got;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    // True once the server has ended the connection; what it sent is dropped.
    bool ended() {
        char buf[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

    // How long the connection had waited, since it was made or last
    // answered, when the last request was sent on it.
    std::chrono::steady_clock::duration waited_before_last_send() const {
        return sent_at_ - waiting_since_;
    }
    // How long it has waited since it was made or last answered.
    std::chrono::steady_clock::duration waited() const {
        return std::chrono::steady_clock::now() - waiting_since_;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::chrono::steady_clock::time_point waiting_since_;
    std::chrono::steady_clock::time_point sent_at_;
};

std::string host_of(int port) { return "127.0.0.1:" + std::to_string(port); }

// True once the server has taken every connection made to port: its
// listening socket's queue of connections not yet accepted is empty.
bool all_accepted(int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the column names
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (state != "0A" || std::stoi(local.substr(local.find(':') + 1), nullptr, 16) != port)
            continue;
        return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) == 0;
    }
    return false;
}

std::size_t resident_kib(pid_t pid) {
    return testing_support::status_kib(pid, "VmRSS").value_or(0);
}

class HostileTraffic : public testing::Test {
  protected:
    void SetUp() override {
        ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1"));
        ui.root().write("/etc/hostname", "studio\n");
        ui.answer_network("10.0.0.5", "device.local");
        ui.start();
    }
    // The head of a multipart POST to the settings page in the client's
    // session, with these header lines besides.
    std::string settings_post_head(const Client& client, const std::string& more) const {
        return "POST /settings HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\nOrigin: http://" +
               host_of(ui.port()) + "\r\nCookie: QuillonSession=" + client.session() +
               "\r\nContent-Type: multipart/form-data; boundary=xyz\r\n" + more + "\r\n\r\n";
    }
    WebUi ui;
};

}  // namespace

TEST_F(HostileTraffic, SlowClientsDoNotStarveOthers) {
    // Sixteen connections that send a header line now and then, as long as
    // the server lets them.
    std::vector<std::unique_ptr<Raw>> drips;
    for (int i = 0; i < 16; ++i) {
        drips.push_back(std::make_unique<Raw>(ui.port()));
        ASSERT_TRUE(
            drips.back()->send("GET /login HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n"));
    }
    std::vector<std::atomic<bool>> cut(drips.size());
    std::jthread dripper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (std::size_t i = 0; i < drips.size(); ++i)
                if (!cut[i] && !drips[i]->send("X-Drip: 1\r\n")) cut[i] = true;
            std::this_thread::sleep_for(300ms);
        }
    });
    std::this_thread::sleep_for(500ms);

    // Answered while every slow head still holds its connection: a server
    // that waited for them would answer only once their time was up and they
    // were cut off. A file, not a page that runs the stand-in commands, so
    // the answer itself takes a moment even on a slow machine.
    auto r = Client(ui.port()).get("/static/style.css");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (std::size_t i = 0; i < drips.size(); ++i) {
        bool closed = false;
        const std::string said = drips[i]->receive(10ms, &closed);
        EXPECT_TRUE(said.empty() && !closed)
            << "slow connection " << i << " was answered or cut off first: " << said;
    }

    // A head that never ends is cut off once its time is up. (A server that
    // let a trickle of header lines renew the time would never cut them.)
    const auto bound = std::chrono::steady_clock::now() + limits::kHeadTime + 30s;
    for (auto& d : drips) {
        bool closed = false;
        d->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                       bound - std::chrono::steady_clock::now()),
                   &closed);
        EXPECT_TRUE(closed);
    }
}

TEST_F(HostileTraffic, AClientBeyondItsShareLosesItsOwnIdleConnection) {
    const std::string asset =
        "GET /static/style.css HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n\r\n";
    std::vector<std::unique_ptr<Raw>> idle;
    for (std::size_t i = 0; i < limits::kMaxConnectionsPerClient; ++i) {
        idle.push_back(std::make_unique<Raw>(ui.port(), "127.0.0.2"));
        ASSERT_TRUE(idle.back()->connected());
    }
    // The server takes them all before the one too many.
    ASSERT_TRUE(testing_support::eventually([&] { return all_accepted(ui.port()); }, 60s));
    const auto one_more_is_answered = [&](const char* from) {
        Raw one_more(ui.port(), from);
        one_more.send("GET /static/style.css HTTP/1.1\r\nHost: " + host_of(ui.port()) +
                      "\r\nConnection: close\r\n\r\n");
        return one_more.receive(60s).rfind("HTTP/1.1 200 ", 0) == 0;
    };
    // Once the one too many is answered, the server has made its room.
    EXPECT_TRUE(one_more_is_answered("127.0.0.2"));
    EXPECT_TRUE(testing_support::eventually([&] { return idle.front()->ended(); }, 60s))
        << "the client's longest-idle connection makes room";
    for (std::size_t i = 1; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->ended()) << "only one connection gives way, not " << i;

    // Kept alive and idle after an answer, a connection gives way just as well.
    std::vector<std::unique_ptr<Raw>> answered;
    for (std::size_t i = 0; i < limits::kMaxConnectionsPerClient; ++i) {
        answered.push_back(std::make_unique<Raw>(ui.port(), "127.0.0.3"));
        ASSERT_TRUE(answered.back()->send(asset));
        ASSERT_THAT(answered.back()->answer(60s), StartsWith("HTTP/1.1 200 "));
    }
    EXPECT_TRUE(one_more_is_answered("127.0.0.3"));
    EXPECT_TRUE(testing_support::eventually(
        [&] {
            return std::any_of(answered.begin(), answered.end(),
                               [](auto& c) { return c->ended(); });
        },
        60s));

    // Lingering after its last answer, until the client closes its end, a
    // connection gives way too. The server ends its sending side only once
    // it lingers, so each client here has seen its connection come to that.
    std::vector<std::unique_ptr<Raw>> lingering;
    for (std::size_t i = 0; i < limits::kMaxConnectionsPerClient; ++i) {
        lingering.push_back(std::make_unique<Raw>(ui.port(), "127.0.0.4"));
        ASSERT_TRUE(lingering.back()->send("GET /static/style.css HTTP/1.1\r\nHost: " +
                                           host_of(ui.port()) + "\r\nConnection: close\r\n\r\n"));
    }
    for (auto& l : lingering) {
        bool closed = false;
        EXPECT_THAT(l->receive(60s, &closed), StartsWith("HTTP/1.1 200 "));
        ASSERT_TRUE(closed);
    }
    EXPECT_TRUE(one_more_is_answered("127.0.0.4")) << "a lingering connection makes room";
}

// Eight addresses each open all they may and fill the server. Before each
// new client, the server is full again and every connection it kept starts
// its wait afresh: half idle after an answer, half sending a head that never
// ends. The new client is served at the cost of one of them, answered while
// the others still hold their connections, where a server that made it wait
// would answer only once their time was up and they were cut off.
TEST_F(HostileTraffic, EightClientsHoldingAllTheyMayLeaveRoomForANewOne) {
    const std::string asset =
        "GET /static/style.css HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n\r\n";
    const std::string head_start = "GET /login HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n";
    const auto address_of = [](std::size_t i) {
        return "127.0.0." + std::to_string(2 + i / limits::kMaxConnectionsPerClient);
    };
    std::vector<std::unique_ptr<Raw>> held(8 * limits::kMaxConnectionsPerClient);
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i] = std::make_unique<Raw>(ui.port(), address_of(i).c_str());
    const auto kept = [&] {
        std::vector<Raw*> open;
        for (auto& h : held)
            if (!h->ended()) open.push_back(h.get());
        return open;
    };
    // What the server could not keep was cut off as it came.
    ASSERT_TRUE(testing_support::eventually(
        [&] { return all_accepted(ui.port()) && kept().size() <= limits::kMaxConnections; }, 60s));
    // A place given up (the last new client's, or one whose time ran out) is
    // taken again, by an address below its share.
    const auto fill = [&] {
        for (std::size_t i = 0; i < held.size() && kept().size() < limits::kMaxConnections; ++i) {
            if (!held[i]->ended()) continue;
            held[i] = std::make_unique<Raw>(ui.port(), address_of(i).c_str());
            if (!testing_support::eventually([&] { return all_accepted(ui.port()); }, 60s))
                return false;
        }
        return kept().size() == limits::kMaxConnections;
    };

    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(testing_support::eventually(fill, 60s)) << attempt;
        const std::vector<Raw*> hostile = kept();
        for (Raw* h : hostile) h->send(asset);
        for (Raw* h : hostile) {
            const std::string answer = h->answer(60s);
            // On a slow machine a connection's wait may run out before its
            // request is sent: cut off then is right. Cut off sooner is not.
            if (answer.empty() && h->waited_before_last_send() >= limits::kHeadTime - 1s) continue;
            EXPECT_THAT(answer, StartsWith("HTTP/1.1 200 ")) << attempt;
        }
        for (std::size_t i = 0; i < hostile.size(); i += 2) hostile[i]->send(head_start);

        auto r = Client(ui.port()).get("/static/style.css");
        ASSERT_TRUE(r) << attempt;
        EXPECT_EQ(r->status, 200) << attempt;
        // One gave way to the new client. On a slow machine others may have
        // waited their time out meanwhile: cut off then is right.
        const auto cut_before_their_time = std::count_if(
            hostile.begin(), hostile.end(),
            [](Raw* h) { return h->ended() && h->waited() < limits::kHeadTime - 1s; });
        EXPECT_LE(cut_before_their_time, 1) << attempt;
    }
}

TEST_F(HostileTraffic, OversizedHeadsAreRefused) {
    const std::string start = "GET /login HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n";
    // The start holds one header line (Host); a line of n bytes with its CRLF.
    const auto lines = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += "X-Line: 1\r\n";
        return text;
    };
    const auto line_of = [](std::size_t bytes) {
        return "X-Long: " + std::string(bytes - 10, 'a') + "\r\n";
    };
    const std::string close = "Connection: close\r\n\r\n";
    // Header lines of exactly n bytes (at least 10) together, as long as
    // allowed but the last.
    const auto lines_of_bytes = [&](std::size_t n) {
        std::string text;
        while (n > limits::kHeaderLineBytes) {
            const std::size_t line = std::min(limits::kHeaderLineBytes, n - 10);
            text += line_of(line);
            n -= line;
        }
        return text + line_of(n);
    };
    const struct {
        const char* what;
        std::string head;
        const char* status_line;
    } cases[] = {
        {"one header line too many", start + lines(limits::kHeadLines) + "\r\n", "HTTP/1.1 431 "},
        {"as many header lines as allowed", start + lines(limits::kHeadLines - 2) + close,
         "HTTP/1.1 200 "},
        // Header lines each as long as allowed, together one byte too many,
        // and as many bytes as a head may have.
        {"too many bytes", start + lines_of_bytes(limits::kHeadBytes - start.size() - 1) + "\r\n",
         "HTTP/1.1 431 "},
        {"as many bytes as allowed",
         start + lines_of_bytes(limits::kHeadBytes - start.size() - close.size()) + close,
         "HTTP/1.1 200 "},
        {"one header line too long", start + line_of(limits::kHeaderLineBytes + 1) + "\r\n",
         "HTTP/1.1 431 "},
        {"the longest header line", start + line_of(limits::kHeaderLineBytes) + close,
         "HTTP/1.1 200 "},
    };
    for (const auto& c : cases) {
        Raw raw(ui.port());
        raw.send(c.head);
        EXPECT_THAT(raw.receive(60s), StartsWith(c.status_line)) << c.what;
    }
}

TEST_F(HostileTraffic, EndlessHeaderLinesLeaveMemoryFlat) {
    const std::size_t before = resident_kib(ui.process().pid());
    const std::string lines = [] {
        std::string text;
        while (text.size() < (1u << 20)) text += "X-Filler: " + std::string(100, 'f') + "\r\n";
        return text;
    }();
    std::vector<std::thread> senders;
    std::atomic<int> cut_off{0};
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([&] {
            Raw raw(ui.port());
            raw.send("GET /login HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\n");
            for (int mib = 0; mib < 48; ++mib)
                if (!raw.send(lines)) {
                    ++cut_off;
                    return;
                }
        });
    }
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(cut_off, 8) << "the server stops reading an endless head";
    EXPECT_LT(resident_kib(ui.process().pid()), before + 32 * 1024);
    auto r = Client(ui.port()).get("/login");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// Each head is sent without its body: the answer must come from the head.
TEST_F(HostileTraffic, BodiesAreCheckedBeforeTheyAreRead) {
    const std::string self = "http://" + host_of(ui.port());
    const std::string multipart = "Content-Type: multipart/form-data; boundary=xyz\r\n";
    const auto head = [&](const std::string& request_line, const std::string& headers) {
        return request_line + "\r\nHost: " + host_of(ui.port()) + "\r\n" + headers + "\r\n";
    };
    const struct {
        const char* what;
        std::string head;
        const char* status_line;
        const char* location;
    } cases[] = {
        {"a login body beyond a form's size",
         head("POST /login HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Content-Length: 300000000\r\n"),
         "HTTP/1.1 413 ", nullptr},
        {"a body for a page without a session",
         head("POST /dashboard HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Content-Length: 1000\r\n"),
         "HTTP/1.1 302 ", "Location: /login"},
        {"a body from another site",
         head("POST /login HTTP/1.1",
              "Origin: http://evil.example\r\n" + multipart + "Content-Length: 1000\r\n"),
         "HTTP/1.1 403 ", nullptr},
        {"a body from a page of this host under another scheme",
         head("POST /login HTTP/1.1", "Origin: https://" + host_of(ui.port()) + "\r\n" + multipart +
                                          "Content-Length: 1000\r\n"),
         "HTTP/1.1 403 ", nullptr},
        {"a body with two lengths",
         head("POST /login HTTP/1.1", "Origin: " + self + "\r\n" + multipart +
                                          "Content-Length: 10\r\nContent-Length: 1000\r\n"),
         "HTTP/1.1 411 ", nullptr},
        {"a body with a percent-encoded length",
         head("POST /login HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Content-Length: %31%30\r\n"),
         "HTTP/1.1 411 ", nullptr},
        {"a form body beyond a form's size where files may be larger",
         head("POST /settings HTTP/1.1", "Origin: " + self +
                                             "\r\nContent-Type: application/x-www-form-urlencoded"
                                             "\r\nContent-Length: 10485760\r\n"),
         "HTTP/1.1 413 ", nullptr},
        {"an upload beyond the largest update package",
         head("POST /settings HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Content-Length: 536870913\r\n"),
         "HTTP/1.1 413 ", nullptr},
        {"an upload to a path that has no page",
         head("POST /no-such-page HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Content-Length: 10485760\r\n"),
         "HTTP/1.1 413 ", nullptr},
        {"a body without a declared length",
         head("POST /login HTTP/1.1",
              "Origin: " + self + "\r\n" + multipart + "Transfer-Encoding: chunked\r\n"),
         "HTTP/1.1 411 ", nullptr},
        {"a body that waits for leave to come",
         head("POST /login HTTP/1.1", "Origin: " + self + "\r\n" + multipart +
                                          "Expect: 100-continue\r\nContent-Length: 300000000\r\n"),
         "HTTP/1.1 413 ", nullptr},
    };
    for (const auto& c : cases) {
        Raw raw(ui.port());
        raw.send(c.head);
        const std::string answer = raw.receive(60s);
        EXPECT_THAT(answer, StartsWith(c.status_line)) << c.what;
        if (c.location != nullptr) {
            EXPECT_THAT(answer, HasSubstr(c.location)) << c.what;
        }
    }
    std::vector<std::string> left_in_tmp;
    for (const auto& entry : std::filesystem::directory_iterator(ui.root().path("/tmp")))
        if (entry.path().filename().string().rfind("quillon-upload", 0) == 0)
            left_in_tmp.push_back(entry.path());
    EXPECT_THAT(left_in_tmp, testing::IsEmpty());
}

TEST_F(HostileTraffic, OnlyThisDevicesNamesAreServed) {
    const std::string port = std::to_string(ui.port());
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost", 200},
        {"studio.local:" + port, 200},
        {"studio", 200},
        {"device.local", 200},
        {"10.0.0.5:8080", 200},
        {"[::1]:" + port, 200},
        {"evil.example", 421},
        {"studio.local.evil.example", 421},
        {"10.0.0.6", 421},
        {"127.0.0.1@evil.example", 421},
        {"127.0.0.1:x", 421},
        {"127.0.0.1%00evil", 421},
        {"127.0.0.1%3A80", 421},
        {"-", 421},
    };
    // Static files too: the check comes before any routing.
    for (const auto& c : cases) {
        auto r = Client(ui.port(), c.host).get("/static/style.css");
        ASSERT_TRUE(r) << c.host;
        EXPECT_EQ(r->status, c.status) << c.host;
    }
    EXPECT_EQ(Client(ui.port(), "evil.example").get("/login")->status, 421);
    Raw no_host(ui.port());
    no_host.send("GET /login HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(no_host.receive(60s), StartsWith("HTTP/1.1 421 "));
    // A NUL byte as sent, not percent-encoded: the C library's readers would
    // stop at it and see a loopback address or this device's name.
    using namespace std::string_literals;
    for (const std::string& host : {"127.0.0.1\0.evil.example"s, "localhost\0:80"s,
                                    "studio\0.evil.example"s, "10.0.0.5\x01"s}) {
        Raw raw(ui.port());
        raw.send("GET /static/style.css HTTP/1.1\r\nHost: " + host +
                 "\r\nConnection: close\r\n\r\n");
        EXPECT_THAT(raw.receive(60s), StartsWith("HTTP/1.1 421 ")) << host.substr(0, 6);
    }
}

TEST_F(HostileTraffic, RedirectsStayOnThisServer) {
    for (const char* path : {"/%5Cevil.example/x", "/\\evil.example/x", "//evil.example/x",
                             "/%2F%2Fevil.example/x", "/%09/evil.example/x"}) {
        Raw raw(ui.port());
        raw.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: " + host_of(ui.port()) +
                 "\r\nConnection: close\r\n\r\n");
        const std::string answer = raw.receive(60s);
        EXPECT_THAT(answer, StartsWith("HTTP/1.1 302 ")) << path;
        const std::size_t at = answer.find("Location: ");
        ASSERT_NE(at, std::string::npos) << path;
        const std::string location = answer.substr(at + 10, answer.find("\r\n", at) - at - 10);
        EXPECT_THAT(location, testing::MatchesRegex("/[^/\\\\].*")) << path;
    }
}

TEST_F(HostileTraffic, SecondCopyOnTheSamePortEndsWithAMessage) {
    auto second = ui.launch({"-port", std::to_string(ui.port()), "-logtostderr"});
    const std::optional<int> status = second->wait_exit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_THAT(second->output(),
                HasSubstr("Could not listen on port " + std::to_string(ui.port())));
    auto r = Client(ui.port()).get("/login");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(HostileTraffic, ABodyHasTheTimeItsLengthNeedsAndNoMore) {
    // A form's largest body, declared whole and sent a byte at a time.
    const std::size_t length = limits::kSlowestBodyBytesPerSecond;
    const auto allowed = limits::kBodyGraceTime + 1s;
    Raw raw(ui.port());
    ASSERT_TRUE(raw.send("POST /login HTTP/1.1\r\nHost: " + host_of(ui.port()) +
                         "\r\nOrigin: http://" + host_of(ui.port()) +
                         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(length) + "\r\n\r\n"));
    const auto since = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - since < allowed + 5s) {
        raw.send("a");
        raw.receive(500ms, &closed);
    }
    const auto took = std::chrono::steady_clock::now() - since;
    EXPECT_TRUE(closed);
    EXPECT_GT(took, allowed - 1s);
}

// A body keeps the time its declared length needs only while it keeps
// coming: an NDI file sent at a steady pace outlives the time of a short form,
// while an upload declared large that only trickles in is cut off long before
// its time is up.
TEST_F(HostileTraffic, ABodyMustKeepComingToKeepItsTime) {
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    const std::size_t per_second = 64 * 1024;
    const std::string content(per_second * (limits::kBodyGraceTime.count() + 3), 'x');
    const std::string body =
        "--xyz\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nupdategroup\r\n"
        "--xyz\r\nContent-Disposition: form-data; name=\"update_groupfile\"; "
        "filename=\"g.json\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
        content + "\r\n--xyz--\r\n";
    Raw steady(ui.port());
    ASSERT_TRUE(steady.send(settings_post_head(
        client, "Connection: close\r\nContent-Length: " + std::to_string(body.size()))));
    Raw crawler(ui.port());
    ASSERT_TRUE(
        crawler.send(settings_post_head(client, "Content-Length: 314572800") +
                     "--xyz\r\nContent-Disposition: form-data; name=\"update_file\"; "
                     "filename=\"p.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n"));

    // Each tick a byte of the crawling upload, each fifth a second's worth of
    // the steady file.
    const auto since = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool crawler_cut = false;
    std::string crawler_got;
    for (int tick = 0;
         (sent < body.size() || !crawler_cut) && std::chrono::steady_clock::now() - since < 60s;
         ++tick) {
        if (tick % 5 == 0 && sent < body.size()) {
            ASSERT_TRUE(steady.send(body.substr(sent, per_second))) << sent;
            sent += std::min(per_second, body.size() - sent);
        }
        if (crawler_cut) {
            std::this_thread::sleep_for(200ms);
            continue;
        }
        crawler.send("x");
        crawler_got += crawler.receive(200ms, &crawler_cut);
    }
    EXPECT_TRUE(crawler_cut);
    EXPECT_EQ(crawler_got, "") << "cut off, not answered";
    EXPECT_THAT(steady.receive(60s), StartsWith("HTTP/1.1 302 "));
    EXPECT_EQ(ui.root().read("/etc/ndi-group.json").size(), content.size());
}

// Four addresses fill the server with bodies that come slowly: 127.0.0.2
// with a logged-in client's uploads, kept at a healthy pace, the others with
// login forms that never end. A new client is served at the cost of a login
// form; no upload gives way while a body without a session can.
TEST_F(HostileTraffic, SlowBodiesGiveWayToANewClientLoggedInOnesLast) {
    // Each request's line in the log: its head has been read and its body is
    // next.
    ui.stop();
    ui.start({"-v", "1"});
    const auto heads_read = [&] {
        const std::string log = ui.log();
        std::size_t count = 0;
        for (const char* from : {"127.0.0.2:", "127.0.0.3:", "127.0.0.4:", "127.0.0.5:"})
            for (std::size_t at = 0;
                 (at = log.find(std::string("Request POST from ") + from, at)) != std::string::npos;
                 ++at)
                ++count;
        return count;
    };
    const std::string session = [&] {
        Client client(ui.port());
        EXPECT_TRUE(client.login("letmein1"));
        return client.session();
    }();
    Client client(ui.port());
    client.set_session(session);
    const std::string chunk(8 * 1024, 'x');
    std::vector<std::unique_ptr<Raw>> uploads;
    for (std::size_t i = 0; i < limits::kMaxConnectionsPerClient; ++i) {
        uploads.push_back(std::make_unique<Raw>(ui.port(), "127.0.0.2"));
        ASSERT_TRUE(uploads.back()->send(
            settings_post_head(client, "Content-Length: 104857600") +
            "--xyz\r\nContent-Disposition: form-data; name=\"update_file\"; "
            "filename=\"p.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
            chunk));
    }
    // The server is reading each upload's body once it has begun its file.
    const auto files_begun = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(ui.root().path("/tmp")))
            count += entry.path().filename().string().rfind("quillon-upload", 0) == 0;
        return count;
    };
    ASSERT_TRUE(testing_support::eventually([&] { return files_begun() == uploads.size(); }, 60s));
    std::jthread feeder([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (auto& upload : uploads) upload->send(chunk);
            std::this_thread::sleep_for(500ms);
        }
    });

    const std::string login_head =
        "POST /login HTTP/1.1\r\nHost: " + host_of(ui.port()) + "\r\nOrigin: http://" +
        host_of(ui.port()) +
        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 65536\r\n\r\n"
        "auth_password=";
    std::vector<std::unique_ptr<Raw>> forms;
    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (std::size_t i = 0; i < limits::kMaxConnectionsPerClient; ++i) {
            forms.push_back(std::make_unique<Raw>(ui.port(), from));
            forms.back()->send(login_head);
        }
    // Every place now holds a body.
    ASSERT_TRUE(testing_support::eventually(
        [&] { return all_accepted(ui.port()) && heads_read() == uploads.size() + forms.size(); },
        60s));

    auto r = Client(ui.port()).get("/static/style.css");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (std::size_t i = 0; i < uploads.size(); ++i)
        EXPECT_FALSE(uploads[i]->ended()) << "upload " << i << " gave way";
    EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [](auto& f) { return f->ended(); }));
}

TEST_F(HostileTraffic, AnNdiFileIsRefusedOnceItPassesItsLimit) {
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    const std::string part_head =
        "--xyz\r\nContent-Disposition: form-data; name=\"update_groupfile\"; "
        "filename=\"g.json\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    Raw raw(ui.port());
    ASSERT_TRUE(raw.send(settings_post_head(client, "Content-Length: 314572800") + part_head));
    // A little more than the limit of 1 MiB, of the 300 MiB declared.
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 18; ++i) raw.send(chunk);
    const std::string answer = raw.receive(10s);
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 413 "));
    EXPECT_THAT(answer, HasSubstr("The file is too large for an NDI file."));
    EXPECT_FALSE(ui.root().exists("/etc/ndi-group.json"));
    for (const auto& entry : std::filesystem::directory_iterator(ui.root().path("/tmp")))
        EXPECT_EQ(entry.path().filename().string().rfind("quillon-upload", 0), std::string::npos);
}

// A body may arrive cut anywhere: here its first bytes come with the head and
// the rest a moment later, the first boundary line cut in two.
TEST_F(HostileTraffic, AMultipartBodyCutInItsFirstBoundaryLineIsReadWhole) {
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    const std::string body =
        "--xyz\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nupdateConfig\r\n"
        "--xyz\r\nContent-Disposition: form-data; name=\"update_configfile\"; "
        "filename=\"c.json\"\r\nContent-Type: application/octet-stream\r\n\r\n"
        "\"10.0.0.7\"\r\n--xyz--\r\n";
    Raw raw(ui.port());
    ASSERT_TRUE(raw.send(settings_post_head(client, "Connection: close\r\nContent-Length: " +
                                                        std::to_string(body.size())) +
                         body.substr(0, 3)));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(raw.send(body.substr(3)));
    EXPECT_THAT(raw.receive(10s), StartsWith("HTTP/1.1 302 "));
    EXPECT_EQ(ui.root().read("/etc/ndi-config.json"), "\"10.0.0.7\"");
}

TEST(HostCheck, WhatStandsForAnUnknownAddressNamesNothing) {
    WebUi ui;
    ui.start();  // no address, fallback address or mDNS name is known
    const struct {
        const char* host;
        int status;
    } cases[] = {
        {"-", 421}, {"-:80", 421}, {"unknown", 421}, {"unknown.local", 421}, {"127.0.0.1", 200},
    };
    for (const auto& c : cases) {
        auto r = Client(ui.port(), c.host).get("/static/style.css");
        ASSERT_TRUE(r) << c.host;
        EXPECT_EQ(r->status, c.status) << c.host;
    }
}
