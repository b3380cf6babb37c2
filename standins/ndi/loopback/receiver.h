#pragma once

// The receiving side of the loopback network: stays pointed at one source,
// present or not, connects whenever it can reach it, and queues its frames.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "loopback/frame_queues.h"
#include "loopback/network_config.h"
#include "loopback/payload_pool.h"
#include "loopback/registry.h"
#include "loopback/wake_fd.h"

namespace ndi_loopback {

// A source as a receiver is pointed at it: by URL address when one is given
// (only loopback addresses can ever be reached), otherwise by name.
struct Target {
    std::string name;
    std::optional<std::string> url;

    bool operator==(const Target&) const = default;
};

// What the receiver keeps of the stream.
struct ReceiveFilter {
    bool video = true;
    bool video_fields = true;
    bool audio = true;
    bool metadata = true;
};

class LoopbackReceiver {
  public:
    LoopbackReceiver(Registry registry, NetworkConfig network, ReceiveFilter filter, Target target);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    // Points at another source; frames of the old one not yet taken are dropped.
    void repoint(Target target);
    bool connected() const { return connected_.load(); }

    // Waits up to timeout for a frame of one of the kinds.
    std::optional<Frame> take(KindSet kinds, std::chrono::milliseconds timeout);
    // Storage of a frame taken and used up, for the frames still to come.
    void recycle(Payload payload) { payloads_.give(std::move(payload)); }

  private:
    void run();
    std::optional<Endpoint> resolve(const Target& target) const;
    int connect_to(const Endpoint& endpoint);
    void receive_until_end(int fd, uint64_t generation);
    bool current(uint64_t generation);
    bool accepts(const FrameHeader& header) const;

    const Registry registry_;
    const NetworkConfig network_;
    const ReceiveFilter filter_;

    std::mutex mutex_;
    std::condition_variable frame_arrived_;
    Target target_;
    uint64_t generation_ = 0;  // counts re-pointings
    bool stop_ = false;
    FrameQueues queues_;
    PayloadPool payloads_;
    std::atomic<bool> connected_{false};
    WakeFd wake_;
    std::thread thread_;
};

}  // namespace ndi_loopback
