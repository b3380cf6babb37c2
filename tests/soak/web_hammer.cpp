/*
 * Keeps a set of threads requesting pages from the web UI, each looping through login, page views
 * and logout on its own client. The threads share only the stop flag, the counters and the first
 * failure's text, which a mutex guards.
 */
#include "web_hammer.h"

#include <chrono>

#include "webui_fixture.h"

namespace soak {

namespace {

// Every page a logged-in user sees; each runs the device's status commands.
constexpr const char* kPages[] = {"/dashboard", "/network", "/videoset", "/video", "/settings"};
constexpr int kViewsPerSession = 25;

}  // namespace

WebHammer::WebHammer(int port, std::string password, int clients)
    : port_(port), password_(std::move(password)) {
    // Threads run at once, so every member that run() uses must be initialised before this body.
    for (int i = 0; i < clients; ++i) clients_.emplace_back([this] { run(); });
}

WebHammer::~WebHammer() {
    // Clients check the flag between requests, so the joins below wait for requests under way.
    stop_ = true;
    for (auto& client : clients_) client.join();
}

std::string WebHammer::first_failure() const {
    std::lock_guard lock(mtx_);
    return first_failure_;
}

void WebHammer::fail(const std::string& what) {
    ++failures_;
    std::lock_guard lock(mtx_);
    if (first_failure_.empty()) first_failure_ = what;
}

void WebHammer::run() {
    while (!stop_) {
        webui_test::Client client(port_);
        if (!client.login(password_)) {
            // The pause keeps refused logins from becoming a busy loop.
            fail("login refused");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        for (int i = 0; i < kViewsPerSession && !stop_; ++i) {
            // With five pages, 25 views show each five times; view 7 gets kPages[2].
            const char* page = kPages[i % std::size(kPages)];
            const auto r = client.get(page);
            if (r && r->status == 200) {
                ++views_;
            } else {
                fail(std::string(page) + ": " +
                     (r ? "status " + std::to_string(r->status) : httplib::to_string(r.error())));
            }
        }
        const auto out = client.get("/logout");
        if (!out || out->status != 302) fail("logout not answered with a redirect");
    }
}

}  // namespace soak
