#include "push_watch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "clip.h"
#include "platform/physmem_sim.h"
#include "speedhq_layout.h"

namespace soak {

namespace {

constexpr int kBuffers = 4;
constexpr int kTimeCodes = 255;  // the engine counts pushes modulo this
// More pushes than this between two looks, or a count that went back, means
// the count started again.
constexpr int kMaxDistance = 64;
constexpr size_t kPage = 4096;

int distance(int from, int to) { return (to - from + kTimeCodes) % kTimeCodes; }

}  // namespace

std::vector<PictureKey> clip_keys(int width, int height, bool sampling_422) {
    // The same clip, from the same cache, as the test source sends.
    const auto pictures = ndi_test_source::load_clip({width, height, false, sampling_422, 30},
                                                     NDI_TEST_SOURCE_CACHE_DIR);
    std::vector<PictureKey> keys;
    for (const auto& picture : pictures) {
        const auto layout = ndi_test_source::walk_speedhq_frame(picture.bytes.get(), picture.size);
        if (!layout) throw std::runtime_error("a clip picture is not a SpeedHQ frame");
        const auto& at = layout->slice_offsets;
        keys.push_back({layout->quantisation, static_cast<uint32_t>(at[1] - at[0]),
                        static_cast<uint32_t>(at[2] - at[0]),
                        static_cast<uint32_t>(at[3] - at[0])});
    }
    auto sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw std::runtime_error("two pictures of the " + std::to_string(width) + "x" +
                                 std::to_string(height) + " clip have the same slice lengths");
    return keys;
}

PushWatch::PushWatch(const std::string& mem_path, uint32_t register_block, std::string label)
    : label_(std::move(label)) {
    const int fd = open(mem_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + mem_path);
    const uint32_t page = register_block & ~static_cast<uint32_t>(kPage - 1);
    map_ = mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, page);
    close(fd);
    if (map_ == MAP_FAILED) throw std::runtime_error("cannot map " + mem_path);
    // From the address as a number: the block's own alignment holds, and the
    // board's compiler has no byte pointer to warn about.
    regs_ = reinterpret_cast<const volatile codec_info_str*>(reinterpret_cast<uintptr_t>(map_) +
                                                             (register_block - page));
}

PushWatch::~PushWatch() { munmap(map_, kPage); }

void PushWatch::expect_clip(const std::vector<PictureKey>& pictures) {
    clip_.clear();
    for (size_t i = 0; i < pictures.size(); ++i) clip_[pictures[i]] = i;
    clip_size_ = pictures.size();
    phase_ = -1;
}

// The record is taken only when its time code reads the same before and after
// its slices (the engine marks a buffer before it rewrites it), and when it
// was ever written: a buffer that never held a frame reads as time code 0.
bool PushWatch::read_record(int buffer, uint16_t& time_code, PictureKey& key) const {
    const volatile codec_frame_info_str& record = regs_->codec_multi_frame_info[buffer];
    const uint16_t before = record.frame_time_code;
    if (before >= kTimeCodes) return false;
    const uint32_t quantisation = record.frame_quantisation;
    uint32_t slices[4];
    for (int k = 0; k < 4; ++k) slices[k] = record.frame_sl_ba_f0[k];
    if (record.frame_time_code != before || slices[0] == 0) return false;
    time_code = before;
    key = {quantisation, slices[1] - slices[0], slices[2] - slices[0], slices[3] - slices[0]};
    return true;
}

void PushWatch::look() {
    const int newest = regs_->lastwriteBuffer;
    uint16_t newest_code = 0;
    PictureKey newest_key{};
    if (newest >= kBuffers || !read_record(newest, newest_code, newest_key)) return;
    if (last_time_code_ < 0 || distance(last_time_code_, newest_code) > kMaxDistance) {
        if (last_time_code_ >= 0) anomaly(window_.restarts, "push count started again");
        last_time_code_ = newest_code;
        phase_ = -1;
        take(newest_key, 1);
        return;
    }
    const int reach = distance(last_time_code_, newest_code);
    std::vector<Push> pushes;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        Push push{};
        uint16_t code = 0;
        if (!read_record(buffer, code, push.key)) continue;
        push.distance = distance(last_time_code_, code);
        if (push.distance > 0 && push.distance <= reach) pushes.push_back(push);
    }
    std::sort(pushes.begin(), pushes.end(),
              [](const Push& a, const Push& b) { return a.distance < b.distance; });
    int taken = 0;
    for (const Push& push : pushes) {
        take(push.key, static_cast<uint64_t>(push.distance - taken));
        taken = push.distance;
    }
    last_time_code_ = newest_code;
}

void PushWatch::take(const PictureKey& key, uint64_t advance) {
    pushes_ += advance;
    window_.pushes += advance;
    const auto picture = clip_.find(key);
    if (picture == clip_.end()) {
        // A run of them (a splash, the source before a switch) is one line.
        anomaly(window_.foreign, phase_ >= 0 ? "pictures not of the clip from here" : nullptr);
        phase_ = -1;
        return;
    }
    const auto n = static_cast<long>(clip_size_);
    const long phase =
        (static_cast<long>(picture->second) - static_cast<long>(pushes_ % n) + n) % n;
    if (phase_ >= 0 && phase != phase_)
        anomaly(window_.lost, "pictures lost", static_cast<uint64_t>((phase - phase_ + n) % n));
    else
        clean_run_ += advance;
    phase_ = phase;
}

// Printed with the time, so that it can be matched with the programs' logs;
// what is null for a fault counted but not printed.
void PushWatch::anomaly(uint64_t& counter, const char* what, uint64_t amount) {
    counter += amount;
    ++faults_;
    clean_run_ = 0;
    if (what == nullptr) return;
    std::printf("%s %s: %s (%llu) at push %llu\n",
                platform::sim::format_time(platform::sim::now_us()).c_str(), label_.c_str(), what,
                static_cast<unsigned long long>(amount), static_cast<unsigned long long>(pushes_));
}

}  // namespace soak
