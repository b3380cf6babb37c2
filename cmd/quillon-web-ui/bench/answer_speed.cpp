// How fast the web UI answers: the time of one answer on a kept-alive
// connection (a static file and the login page), answers per second from
// eight kept-alive clients at once, and how many network status commands the
// server ran for the pages asked without a session.
//
// Build optimised without sanitizers and run by hand (docs/host.md).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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
    return 0;
}
