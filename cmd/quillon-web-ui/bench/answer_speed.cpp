// How fast the web UI answers: the time of one answer on a kept-alive
// connection (a static file and the login page), answers per second from
// eight kept-alive clients at once, how many network status commands the
// server ran for the pages asked without a session, how long a new client
// waits while hostile addresses hold all the connections they may (eight with
// idle connections and slow heads, then four with slow login bodies), and how
// long a login from a clean address takes while many addresses keep guessing
// passwords.
//
// Build optimised without sanitizers and run by hand (testing/README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "auth/password.h"
#include "server/http_limits.h"
#include "webui_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLatencyRounds = 200;
constexpr int kClients = 8;
constexpr auto kThroughputTime = std::chrono::seconds(3);

httplib::Client kept_alive(int port) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(std::chrono::seconds(30));
    return http;
}

httplib::Headers host_header(int port) { return {{"Host", "127.0.0.1:" + std::to_string(port)}}; }

// Median and worst time of one answer, in milliseconds, the first left out
// (it opens the connection).
void report_latency(int port, const char* path, const char* name) {
    httplib::Client http = kept_alive(port);
    std::vector<double> ms;
    for (int i = 0; i <= kLatencyRounds; ++i) {
        const auto start = Clock::now();
        auto r = http.Get(path, host_header(port));
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!r || r->status != 200) {
            std::printf("%s_failed %s\n", name, r ? std::to_string(r->status).c_str() : "error");
            return;
        }
        if (i > 0) ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s_kept_alive_median_ms %.3f\n", name, ms[ms.size() / 2]);
    std::printf("%s_kept_alive_max_ms %.3f\n", name, ms.back());
}

void report_throughput(int port, const char* path, const char* name) {
    std::atomic<long> answers{0};
    std::atomic<long> failures{0};
    const auto until = Clock::now() + kThroughputTime;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            httplib::Client http = kept_alive(port);
            while (Clock::now() < until) {
                auto r = http.Get(path, host_header(port));
                ++(r && r->status == 200 ? answers : failures);
            }
        });
    for (std::thread& t : clients) t.join();
    std::printf(
        "%s_answers_per_second %.0f\n", name,
        static_cast<double>(answers) / std::chrono::duration<double>(kThroughputTime).count());
    if (failures > 0) std::printf("%s_failures %ld\n", name, failures.load());
}

// A connection to the server from a chosen loopback address; -1 on failure.
int connect_from(const std::string& from, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once the server has ended the connection; what it sent is dropped.
bool ended(int fd) {
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

// Addresses 127.0.0.2 on, `addresses` of them, each keep all the connections
// they may, each connection opened with what opening(i) gives and sent drip
// now and then, and open a new one for each the server ends. Median and worst
// time, in milliseconds, of a static file for a new client meanwhile (goal:
// within 1 s).
void report_new_client_among(int port, int addresses,
                             const std::function<std::string(std::size_t)>& opening,
                             const std::string& drip, const char* name) {
    std::vector<std::string> from;
    for (int a = 2; a < 2 + addresses; ++a)
        for (std::size_t c = 0; c < webui::http_limits::kMaxConnectionsPerClient; ++c)
            from.push_back("127.0.0." + std::to_string(a));
    std::vector<int> held(from.size(), -1);
    const auto hold = [&](std::size_t i) {
        if (held[i] >= 0) close(held[i]);
        held[i] = connect_from(from[i], port);
        const std::string text = opening(i);
        if (held[i] >= 0) send(held[i], text.data(), text.size(), MSG_NOSIGNAL);
    };
    for (std::size_t i = 0; i < held.size(); ++i) hold(i);
    std::atomic<bool> done{false};
    std::thread hostile([&] {
        while (!done) {
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (held[i] < 0 || ended(held[i])) {
                    hold(i);
                } else if (!drip.empty()) {
                    send(held[i], drip.data(), drip.size(), MSG_NOSIGNAL);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        auto r = webui_test::Client(port).get("/static/style.css");
        if (!r || r->status != 200) {
            std::printf("new_client_among_%s_failed %s\n", name,
                        r ? std::to_string(r->status).c_str() : "error");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    done = true;
    hostile.join();
    for (const int fd : held)
        if (fd >= 0) close(fd);
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("new_client_among_%s_median_ms %.3f\n", name, ms[ms.size() / 2]);
    std::printf("new_client_among_%s_max_ms %.3f\n", name, ms.back());
}

// Eight addresses: half their connections idle after an answer, half sending
// a head that never ends.
void report_new_client_among_hostile(int port) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string asset = "GET /static/style.css HTTP/1.1\r\n" + host + "\r\n";
    const std::string head_start = "GET /login HTTP/1.1\r\n" + host;
    report_new_client_among(
        port, 8, [&](std::size_t i) { return i % 2 == 0 ? asset : head_start; }, "", "hostile");
}

// Four addresses fill every place with login forms whose bodies crawl: a byte
// now and then of the 64 KiB each declares.
void report_new_client_among_slow_bodies(int port) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string login_head = "POST /login HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                                   host +
                                   "\r\nContent-Type: application/x-www-form-urlencoded"
                                   "\r\nContent-Length: 65536\r\n\r\nauth_password=";
    report_new_client_among(
        port, 4, [&](std::size_t) { return login_head; }, "a", "slow_bodies");
}

// Posts a password to the login page from a chosen loopback address on a new
// connection; the answer's status, or -1 when there was none.
int login_from(const std::string& from, int port, const std::string& password) {
    const int fd = connect_from(from, port);
    if (fd < 0) return -1;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string body = "auth_password=" + password;
    const std::string request = "POST /login HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                                host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Connection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // The whole answer is read (its head, then as many bytes as it says)
    // before the connection is closed.
    std::string answer;
    std::size_t whole = std::string::npos;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        while (answer.size() < whole && (n = recv(fd, buf, sizeof buf, 0)) > 0) {
            answer.append(buf, static_cast<size_t>(n));
            const std::size_t head_end = answer.find("\r\n\r\n");
            const std::size_t length = answer.find("Content-Length: ");
            if (head_end != std::string::npos && length < head_end)
                whole = head_end + 4 + std::stoul(answer.substr(length + 16));
        }
    }
    close(fd);
    int status = -1;
    return std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status) == 1 ? status : -1;
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Milliseconds a login from a new clean address takes; -1 when it failed.
double time_clean_login(int port, int address) {
    const auto start = Clock::now();
    const int status = login_from("127.0.1." + std::to_string(address), port, "letmein1");
    if (status != 302) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// kGuessers addresses each guess wrong passwords one after another, from the
// start held back only as the login guard holds them; meanwhile logins from
// clean addresses are timed. Goal: about two password checks, however many
// guess. The password file holds a hash of the device's own cost.
void report_clean_login_among_guessers(webui_test::WebUi& ui) {
    constexpr int kGuessers = 32;
    constexpr int kCleanLogins = 10;
    const int port = ui.port();
    ui.root().write("/etc/quillon-passwd", webui::bcrypt_hash("letmein1").value());
    std::vector<double> alone;
    for (int i = 1; i <= 5; ++i) alone.push_back(time_clean_login(port, i));
    std::printf("clean_login_alone_median_ms %.0f\n", median(alone));

    std::atomic<bool> done{false};
    std::atomic<long> guesses{0};
    std::atomic<int> answered_once{0};
    std::vector<std::thread> guessers;
    for (int g = 1; g <= kGuessers; ++g)
        guessers.emplace_back([&, g] {
            const std::string from = "127.0.2." + std::to_string(g);
            bool answered = false;
            for (long n = 0; !done; ++n) {
                if (login_from(from, port, "guess" + std::to_string(n)) < 0) continue;
                if (!answered) ++answered_once;
                answered = true;
                ++guesses;
            }
        });
    // A first guess looks like any user's first attempt; the flood counts
    // once every guesser has failed.
    while (answered_once < kGuessers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<double> ms;
    for (int i = 0; i < kCleanLogins; ++i) {
        const double took = time_clean_login(port, 10 + i);
        if (took < 0) {
            std::printf("clean_login_among_guessers_failed\n");
            break;
        }
        ms.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    done = true;
    for (std::thread& t : guessers) t.join();
    std::printf("guessing_addresses %d\n", kGuessers);
    std::printf("guesses_answered %ld\n", guesses.load());
    if (ms.empty()) return;
    std::printf("clean_login_among_guessers_median_ms %.0f\n", median(ms));
    std::printf("clean_login_among_guessers_max_ms %.0f\n",
                *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main() {
    using namespace webui_test;
    WebUi ui;
    ui.answer_network();
    ui.start();
    report_latency(ui.port(), "/static/style.css", "static");
    report_latency(ui.port(), "/login", "login_page");
    report_throughput(ui.port(), "/static/style.css", "static");
    const std::size_t commands_before = ui.calls("ip-for-iface").size();
    report_throughput(ui.port(), "/login", "login_page");
    std::printf("network_queries_during_login_pages %zu\n",
                ui.calls("ip-for-iface").size() - commands_before);
    report_new_client_among_hostile(ui.port());
    report_new_client_among_slow_bodies(ui.port());
    report_clean_login_among_guessers(ui);
    return 0;
}
