#pragma once

// Browsers using the web UI without pause: each logs in, views the pages in
// turn, logs out and starts again, until the hammer is destroyed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soak {

class WebHammer {
  public:
    WebHammer(int port, std::string password, int clients);
    // Stops every client and waits for them; their connections are closed.
    ~WebHammer();
    WebHammer(const WebHammer&) = delete;
    WebHammer& operator=(const WebHammer&) = delete;

    uint64_t page_views() const { return views_; }
    uint64_t failures() const { return failures_; }
    // What the first failed request got, empty while none failed.
    std::string first_failure() const;

  private:
    void run();
    void fail(const std::string& what);

    int port_;
    std::string password_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> views_{0};
    std::atomic<uint64_t> failures_{0};
    mutable std::mutex mtx_;
    std::string first_failure_;
    std::vector<std::thread> clients_;
};

}  // namespace soak
