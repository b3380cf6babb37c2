/*
 * Sends prepared video, generated audio and tally metadata from one background thread, each at its
 * own period. Every enabled kind becomes a track; the loop runs the tracks that are due, then
 * sleeps until the earliest next one. Pausing holds back the sends while the schedule and the
 * positions run on.
 */
#include "streamer.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "frames.h"

namespace ndi_test_source {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// One kind of frame due at a fixed period.
struct Track {
    Clock::duration period;
    Clock::time_point next;
    std::function<void(bool send)> emit;  // called once per period; sends unless paused

    void run_due(Clock::time_point now, bool send) {
        // After a stall (a stopped process) start afresh instead of bursting.
        if (now - next > std::chrono::seconds(1)) next = now;
        // A track 100 ms late with a 40 ms period emits three times (due at 0, 40 and 80), and its
        // next time becomes 120. The period must be above zero or the loop would not end.
        while (next <= now) {
            emit(send);
            next += period;
        }
    }
};

Clock::duration period_of(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

}  // namespace

// The thread starts inside the initialiser list, so the members run() uses must be declared ahead
// of thread_.
Streamer::Streamer(ndi_loopback::LoopbackSender& sender, const Options& options,
                   std::vector<std::shared_ptr<const ndi_loopback::Frame>> video)
    : sender_(sender),
      options_(options),
      video_(std::move(video)),
      paused_(options.start_paused),
      thread_([this] { run(); }) {}

Streamer::~Streamer() {
    {
        // Setting stop_ under the mutex keeps the change from slipping between the loop's test and
        // its wait, where the wake-up would be lost.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Streamer::run() {
    const auto start = Clock::now();
    std::vector<Track> tracks;
    size_t next_picture = 0;
    int64_t next_sample = 0;
    const auto tally = metadata_frame(options_.tally);

    if (!video_.empty()) {
        // A rate of 30000/1001 gives about 33.37 ms a frame, or 16.68 ms when fields are sent.
        const double frame_s = static_cast<double>(options_.rate_d) / options_.rate_n;
        tracks.push_back(
            {period_of(options_.fields ? frame_s / 2 : frame_s), start, [&](bool send) {
                 if (send) sender_.send(video_[next_picture % video_.size()]);
                 ++next_picture;
             }});
    }
    if (options_.audio) {
        tracks.push_back({period_of(static_cast<double>(options_.audio_samples) / kAudioSampleRate),
                          start, [&](bool send) {
                              if (send) sender_.send(audio_frame(options_, next_sample));
                              next_sample += options_.audio_samples;
                          }});
    }
    if (options_.tally_interval_ms > 0) {
        tracks.push_back(
            {std::chrono::milliseconds(options_.tally_interval_ms), start, [&](bool send) {
                 if (send) sender_.send(tally);
             }});
    }

    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Sending happens without the lock, so a slow send does not hold up the destructor's
        // setting of stop_.
        lock.unlock();
        const auto now = Clock::now();
        for (auto& track : tracks) track.run_due(now, !paused_.load());
        lock.lock();
        auto next = now + std::chrono::seconds(1);
        for (const auto& track : tracks) next = std::min(next, track.next);
        wake_.wait_until(lock, next, [&] { return stop_; });
    }
}

}  // namespace ndi_test_source
