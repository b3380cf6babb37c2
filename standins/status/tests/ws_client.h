#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct lws_context;

// A websocket client on libwebsockets, served by a thread of its own, that
// keeps every text message it receives.
class WsClient {
  public:
    enum class state { connecting, open, refused, closed };

    explicit WsClient(int port);
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // Waits until the connection is no longer being made; answers its state.
    state wait_connected(std::chrono::milliseconds timeout);
    // Waits until at least n messages came; answers all that came.
    std::vector<std::string> wait_for(std::size_t n, std::chrono::milliseconds timeout);

  private:
    friend struct WsClientCallbacks;

    lws_context* context_ = nullptr;
    bool stopping_ = false;  // guarded by mtx_
    std::mutex mtx_;
    std::condition_variable cv_;
    state state_ = state::connecting;
    std::string partial_;
    std::vector<std::string> messages_;
    std::thread service_;
};
