#pragma once

// The sending side of the loopback network: announces one source in the
// registry, listens on its loopback address and streams frames to every
// receiver connected to it.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback/registry.h"
#include "loopback/wake_fd.h"
#include "loopback/wire.h"

namespace ndi_loopback {

struct SourceSpec {
    std::string name;
    std::string host = "127.0.0.1";   // any loopback address; 127.0.0.1 is this machine
    std::vector<std::string> groups;  // empty: the default group
    Reach reach = Reach::mdns;
    std::vector<std::string> discovery_servers;
};

class LoopbackSender {
  public:
    LoopbackSender(Registry registry, SourceSpec spec);
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    // Takes the name, listens (on the port this name had before when it is
    // free) and publishes the entry. False with a reason when it cannot.
    bool announce(std::string& error);
    // Removes the entry and drops every receiver; announce() brings it back.
    void withdraw();
    bool announced() const { return listen_fd_ >= 0; }
    std::string url() const;

    // Queues the frame for every connected receiver. A receiver that falls
    // behind loses frames rather than holding up the others.
    void send(const std::shared_ptr<const Frame>& frame);

    int connection_count() const { return live_connections_.load(); }
    // Called from the sender's threads with the new count whenever it changes.
    void set_connection_observer(std::function<void(int)> observer);

  private:
    class Connection;

    bool listen_on(uint16_t port, std::string& error);
    void accept_loop();
    void admit(int fd);
    void connection_count_changed(int delta);

    Registry registry_;
    SourceSpec spec_;
    std::optional<Announcement> announcement_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    WakeFd wake_;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::atomic<int> live_connections_{0};
    std::function<void(int)> observer_;
};

// Nanoseconds of the real-time clock.
int64_t realtime_ns();

}  // namespace ndi_loopback
