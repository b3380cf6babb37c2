/*
 * Paces video, audio and tally on one thread that sleeps until the earliest due time. Each kind is
 * a Track with its own period and a callback; the callbacks run during a pause too, so picture and
 * sample positions move on unsent. set_video() leaves new pictures under the mutex and wakes the
 * thread, which takes them into its own list before sending again.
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
        // Stepping from the due time, not from now, keeps late wake-ups from adding up. Waking 100
        // ms late with a 40 ms period emits three times.
        while (next <= now) {
            emit(send);
            next += period;
        }
    }
};

Clock::duration period_of(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

// Fields are sent one per half frame period.
Clock::duration video_period(const Options& format) {
    // 1001/30000 gives about 33.37 ms, or 16.68 ms per field. The cast prevents an integer
    // division, which would give 0.
    const double frame_s = static_cast<double>(format.rate_d) / format.rate_n;
    return period_of(format.fields ? frame_s / 2 : frame_s);
}

}  // namespace

// thread_ is the last member, so run() starts only once the mutex and flags exist. The sender is
// held by reference and must outlive this object.
Streamer::Streamer(ndi_loopback::LoopbackSender& sender, const Options& options,
                   std::vector<std::shared_ptr<const ndi_loopback::Frame>> video)
    : sender_(sender),
      options_(options),
      video_(std::move(video)),
      video_format_(options),
      paused_(options.start_paused),
      thread_([this] { run(); }) {}

Streamer::~Streamer() {
    {
        // Setting the flag under the mutex keeps the thread from missing it between its test and
        // its sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Streamer::set_video(std::vector<std::shared_ptr<const ndi_loopback::Frame>> video,
                         const Options& format) {
    {
        std::lock_guard lock(mutex_);
        video_ = std::move(video);
        video_format_ = format;
        video_changed_ = true;
    }
    wake_.notify_all();
}

void Streamer::run() {
    const auto start = Clock::now();
    std::vector<Track> tracks;
    size_t next_picture = 0;
    int64_t next_sample = 0;
    const auto tally = metadata_frame(options_.tally);

    std::vector<std::shared_ptr<const ndi_loopback::Frame>> video;
    {
        std::lock_guard lock(mutex_);
        video = video_;
    }
    const bool has_video = !video.empty();
    if (has_video) {
        // Video has to be the first track, because a format change edits tracks.front(). The
        // callback refers to the local list, so replacing that list changes what it sends.
        tracks.push_back({video_period(options_), start, [&](bool send) {
                              if (send) sender_.send(video[next_picture % video.size()]);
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
        if (video_changed_ && has_video && !video_.empty()) {
            video = video_;
            tracks.front().period = video_period(video_format_);
            tracks.front().next = Clock::now();
            next_picture = 0;
        }
        video_changed_ = false;
        // Sending happens unlocked, so set_video() does not wait for the network.
        lock.unlock();
        const auto now = Clock::now();
        for (auto& track : tracks) track.run_due(now, !paused_.load());
        lock.lock();
        auto next = now + std::chrono::seconds(1);
        for (const auto& track : tracks) next = std::min(next, track.next);
        wake_.wait_until(lock, next, [&] { return stop_ || video_changed_; });
    }
}

}  // namespace ndi_test_source
