#pragma once

// Follows the frame pushes of one decoder from outside, as the programmable
// logic sees them in simulated memory, and checks that every picture a steady
// source sent was pushed, in order.
//
// Each push leaves a record in the decoder's register block: a time code that
// counts the pushes (0-254, wrapping) and the addresses of the frame's four
// slices. The slice lengths tell which picture of the source's clip was
// pushed, so the picture that follows each push is known: a push that skips
// pictures means a frame was lost between the source and the decoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec_info.h"

namespace soak {

// What a pushed frame's record tells of it: its quantisation byte and where
// slices 1-3 start, counted from slice 0.
using PictureKey = std::array<uint32_t, 4>;

// The keys of a clip's pictures, in sending order. Throws when two pictures of
// the clip cannot be told apart.
std::vector<PictureKey> clip_keys(int width, int height, bool sampling_422);

class PushWatch {
  public:
    // The register block of one decoder in <root>/dev/mem; label names it in
    // the lines printed for each fault seen.
    PushWatch(const std::string& mem_path, uint32_t register_block, std::string label);
    ~PushWatch();
    PushWatch(const PushWatch&) = delete;
    PushWatch& operator=(const PushWatch&) = delete;

    // The clip the decoder's source sends from now on.
    void expect_clip(const std::vector<PictureKey>& pictures);

    // Looks at the records once. A buffer's record lives for at least three
    // pushes, so looking every few milliseconds misses none.
    void look();

    struct Tally {
        uint64_t pushes = 0;    // frames pushed
        uint64_t lost = 0;      // pictures sent but never pushed
        uint64_t foreign = 0;   // pushes of a picture not in the clip (splash, other source)
        uint64_t restarts = 0;  // the push count started again (video thread restarted)
    };
    // Counted since the last call of start_window.
    const Tally& window() const { return window_; }
    void start_window() { window_ = {}; }
    // Pushes in order since the last loss, foreign picture or restart, or
    // since forget_run.
    uint64_t clean_run() const { return clean_run_; }
    void forget_run() { clean_run_ = 0; }
    // Losses, foreign pictures and restarts seen since the watch began: each
    // ends a run.
    uint64_t faults() const { return faults_; }

  private:
    struct Push {
        int distance;  // time codes after the last push taken
        PictureKey key;
    };
    bool read_record(int buffer, uint16_t& time_code, PictureKey& key) const;
    void take(const PictureKey& key, uint64_t advance);
    void anomaly(uint64_t& counter, const char* what, uint64_t amount = 1);

    std::string label_;
    void* map_ = nullptr;
    const volatile codec_info_str* regs_ = nullptr;
    std::map<PictureKey, size_t> clip_;  // key -> index in the clip
    size_t clip_size_ = 0;
    int last_time_code_ = -1;  // of the newest push taken, -1 before the first
    uint64_t pushes_ = 0;      // since the watch began
    // (picture index - pushes) mod clip size: the same for every push while
    // nothing is lost; -1 when not known.
    long phase_ = -1;
    uint64_t clean_run_ = 0;
    uint64_t faults_ = 0;
    Tally window_;
};

}  // namespace soak
