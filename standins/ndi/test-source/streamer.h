#pragma once

// Sends the test source's video, audio and tally frames in real time on a
// thread of its own; a pause keeps the clock running and sends nothing.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback/sender.h"
#include "options.h"

namespace ndi_test_source {

class Streamer {
  public:
    Streamer(ndi_loopback::LoopbackSender& sender, const Options& options,
             std::vector<std::shared_ptr<const ndi_loopback::Frame>> video);
    ~Streamer();
    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;

    void set_paused(bool paused) { paused_ = paused; }
    // Sends these pictures at this format's rate from the next frame on (a
    // source that changes format while running). Only for a source with video.
    void set_video(std::vector<std::shared_ptr<const ndi_loopback::Frame>> video,
                   const Options& format);

  private:
    void run();

    ndi_loopback::LoopbackSender& sender_;
    const Options options_;
    std::vector<std::shared_ptr<const ndi_loopback::Frame>> video_;  // under mutex_
    Options video_format_;                                           // under mutex_
    bool video_changed_ = false;                                     // under mutex_
    std::atomic<bool> paused_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace ndi_test_source
