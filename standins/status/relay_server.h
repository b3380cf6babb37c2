#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct lws;
struct lws_context;

// A websocket server that sends every published message, as one text frame,
// to every connected client. A client that connects later first gets the
// latest message of each key (a message that is a JSON object is keyed by its
// member names, any other by the empty key), so a page opened late still shows
// values that are sent only when they change.
class RelayServer {
  public:
    static constexpr std::size_t kMaxClients = 32;
    static constexpr std::size_t kMaxQueuedPerClient = 256;  // the oldest go first
    static constexpr std::size_t kMaxPending = 1024;         // published, not yet served
    static constexpr std::size_t kMaxReplayKeys = 256;

    RelayServer() = default;
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Listens on port, on address (every interface when empty). False, with
    // the reason in error, when it cannot.
    bool listen(int port, const std::string& address, std::string& error);
    // Serves the clients until stop; call on one thread only.
    void run();
    // Both may be called from any thread.
    void publish(std::string message);
    void stop();

  private:
    struct Client {
        lws* wsi;
        std::deque<std::string> queue;
    };

    friend struct RelayCallbacks;
    void take_pending();
    void queue_for(Client& client, const std::string& message);
    int write_next(Client& client);

    lws_context* context_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::mutex pending_lock_;
    std::deque<std::string> pending_;
    // Service thread only.
    std::vector<Client*> clients_;
    std::map<std::string, std::string> latest_;
};
