#include "logic_model/output_model.h"

#include <thread>

#include "logic_model/frame_fetch.h"

namespace logic_model {
namespace {

using namespace std::chrono_literals;

// How often an output that does not run looks at its generator and clock again.
constexpr auto kIdlePoll = 20ms;

std::string slice_list(const std::array<uint32_t, 4>& slices) {
    std::string text;
    for (uint32_t a : slices) {
        char item[16];
        std::snprintf(item, sizeof item, " 0x%08x", a);
        text += item;
    }
    return text;
}

}  // namespace

OutputModel::OutputModel(PhysicalMemory& memory, const OutputWiring& wiring,
                         std::function<uint32_t()> pixel_clock, std::FILE* log)
    : memory_(memory),
      wiring_(wiring),
      pixel_clock_(std::move(pixel_clock)),
      log_(log),
      block_(memory.window(wiring.decoder_block)),
      generator_(memory.window(wiring.generator)) {}

void OutputModel::count(uint64_t OutputCounters::*counter) {
    std::lock_guard lock(view_mutex_);
    ++(view_.counters.*counter);
}

void OutputModel::log_failure(int buffer, const FrameRecord& r, const std::string& what) {
    std::fprintf(log_,
                 "logic-model: output %d: buffer %d (time code %u, quantisation %u, field 0 "
                 "slices%s, field 1 slices%s): %s\n",
                 wiring_.number, buffer, r.time_code, r.quantisation, slice_list(r.field0).c_str(),
                 slice_list(r.field1).c_str(), what.c_str());
    std::fflush(log_);
}

// The buffer read during the frame that ends now must hold what it held when
// the frame began: record and every byte the decoder read.
void OutputModel::check_held() {
    if (!held_ || held_->record.empty()) return;
    const FrameRecord now = block_.record(held_->buffer);
    bool same = now == held_->record;
    if (same && !held_->packet.empty()) {
        std::string ignored;
        same = fetch_frame(memory_, now, held_->interlaced, recheck_, ignored) &&
               recheck_ == held_->packet;
    }
    if (same) return;
    count(&OutputCounters::rotation_violations);
    log_failure(held_->buffer, now,
                "written while being read (it held time code " +
                    std::to_string(held_->record.time_code) + ")");
    // Counted once: the buffer is read afresh when it is taken next.
    held_.reset();
}

void OutputModel::take(int buffer, const OutputTiming& timing) {
    block_.report_reading(buffer);
    const FrameRecord record = block_.record(buffer);
    // A frame is decoded once, with the sampling and size the block holds when
    // it is first taken: the program sets them for the next frame before it
    // announces that one, while the logic still shows this one.
    const bool same = held_ && held_->buffer == buffer && held_->record == record;
    if (!same) {
        const FrameFormat format = block_.format();
        held_ = Held{buffer, record, timing.interlaced, {}};
        DecodedFrame frame;
        std::string error;
        if (!record.empty()) {
            std::vector<uint8_t> packet;
            const unsigned height = timing.interlaced ? 2 * format.lines : format.lines;
            // Only bytes that were all read are checked at the end of the frame.
            if (fetch_frame(memory_, record, timing.interlaced, packet, error)) {
                frame = decoder_.decode(packet, format.sampling, format.width, height, error);
                held_->packet = std::move(packet);
            }
            if (frame == nullptr) {
                count(&OutputCounters::decode_errors);
                log_failure(buffer, record, "not decoded: " + error);
            }
        }
        std::lock_guard lock(view_mutex_);
        if (frame != nullptr) {
            ++view_.counters.frames_decoded;
            view_.frame = std::move(frame);
        }
    }
    std::lock_guard lock(view_mutex_);
    view_.buffer = buffer;
    view_.time_code = record.time_code;
    ++view_.counters.frames_shown;
}

std::chrono::nanoseconds OutputModel::step() {
    const OutputTiming timing = read_output_timing(generator_);
    const std::chrono::nanoseconds period = timing.frame_period(pixel_clock_());
    {
        std::lock_guard lock(view_mutex_);
        view_.timing = timing;
        view_.running = period.count() != 0;
    }
    if (period.count() == 0) return period;
    check_held();
    const int buffer = block_.announced();
    if (buffer >= DecoderBlock::kBuffers) {
        // Not a buffer of the logic: the frame keeps showing what it showed.
        if (buffer != logged_bad_index_) {
            count(&OutputCounters::decode_errors);
            std::fprintf(log_, "logic-model: output %d: announced buffer %d does not exist\n",
                         wiring_.number, buffer);
            std::fflush(log_);
        }
        logged_bad_index_ = buffer;
        return period;
    }
    logged_bad_index_ = -1;
    take(buffer, timing);
    const bool picture = block_.picture_enabled();
    const TextPlacement text = block_.text();
    std::lock_guard lock(view_mutex_);
    view_.picture_enabled = picture;
    view_.text = text;
    return period;
}

void OutputModel::run(const std::atomic<bool>& stop) {
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        const auto period = step();
        const auto now = std::chrono::steady_clock::now();
        if (period.count() == 0) {
            next = now + kIdlePoll;
        } else if (now > next + 2 * period) {
            // Too far behind to catch up (a loaded machine): start afresh.
            count(&OutputCounters::late_frames);
            next = now + period;
        } else {
            next += period;
        }
        std::this_thread::sleep_until(next);
    }
}

OutputView OutputModel::view() const {
    std::lock_guard lock(view_mutex_);
    return view_;
}

}  // namespace logic_model
