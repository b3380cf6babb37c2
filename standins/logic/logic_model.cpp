/*
 * Runs one thread per output and joins what the outputs show with the text written over them. The
 * threads refresh each output's view, while follow_trace, on the caller's thread, feeds the text
 * memories under text_mutex_. picture and status_json work on copies of that state, so drawing
 * holds up neither side. Outputs, text memories and kept pictures share one index, and
 * write_snapshots goes through them by it.
 */
#include "logic_model/logic_model.h"

#include <exception>

#include "file_replace/file_replace.h"
#include "logic_model/compose.h"
#include "platform/root_path.h"

namespace logic_model {

std::vector<OutputWiring> dual_board() {
    return {{1, 0x43CB0000, 0x43CA0000}, {2, 0x43C30000, 0x43CC0000}};
}

std::vector<OutputWiring> uhd_board() { return {{1, 0x43CB0000, 0x43CA0000}}; }

LogicModel::LogicModel(const std::string& memory_path, std::vector<OutputWiring> outputs,
                       std::function<uint32_t(uint32_t generator)> pixel_clock, std::FILE* log)
    : memory_(memory_path) {
    for (const OutputWiring& w : outputs) {
        // The clock function is copied into each output's lambda together with that output's
        // generator address, so the outputs can ask for their clocks independently.
        outputs_.push_back(std::make_unique<OutputModel>(
            memory_, w, [pixel_clock, g = w.generator] { return pixel_clock(g); }, log));
        text_.emplace_back(w.decoder_block);
    }
    pictures_.resize(outputs_.size());
}

// The threads use the outputs and stop_, so they are joined before any member goes; destroying a
// joinable std::thread would also end the process.
LogicModel::~LogicModel() { stop(); }

void LogicModel::start() {
    // Cleared before the first thread starts, or a start after a stop would end at once.
    stop_ = false;
    for (auto& output : outputs_)
        threads_.emplace_back([this, model = output.get()] { model->run(stop_); });
}

void LogicModel::stop() {
    stop_ = true;
    // A thread sees the flag only between frame periods, so this can wait for its current sleep.
    // With no threads left the loop does nothing, which lets the destructor follow an explicit
    // stop.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void LogicModel::follow_trace() {
    std::vector<platform::sim::MemTraceEntry> writes;
    try {
        writes = platform::sim::read_mem_trace_from(trace_offset_);
    } catch (const std::exception&) {
        return;  // a line it cannot parse: looked at again next time
    }
    // Taken only after the trace is read, so picture never waits for file access.
    std::lock_guard lock(text_mutex_);
    for (const auto& write : writes)
        for (text_memory::TextMemory& memory : text_) memory.apply(write);
}

void LogicModel::picture(std::size_t i, png::PngPicture& out) const {
    const OutputView v = view(i);
    std::unique_lock lock(text_mutex_);
    const text_memory::TextMemory text = text_[i];
    lock.unlock();
    compose(v, text, out);
}

std::string LogicModel::status_json(std::size_t i) const {
    const OutputView v = view(i);
    const OutputCounters& c = v.counters;
    char text[640];
    std::snprintf(text, sizeof text,
                  "{\"output\":%d,\"running\":%s,\"width\":%u,\"height\":%u,\"interlaced\":%s,"
                  "\"picture_enabled\":%s,\"text_shown\":%s,\"text_line\":%u,\"text_pixel\":%u,"
                  "\"buffer\":%d,\"time_code\":%u,\"frames_shown\":%llu,\"frames_decoded\":%llu,"
                  "\"decode_errors\":%llu,\"rotation_violations\":%llu,\"late_frames\":%llu}\n",
                  wiring(i).number, v.running ? "true" : "false", v.timing.width, v.timing.height,
                  v.timing.interlaced ? "true" : "false", v.picture_enabled ? "true" : "false",
                  v.text.shown ? "true" : "false", v.text.line, v.text.pixel, v.buffer, v.time_code,
                  static_cast<unsigned long long>(c.frames_shown),
                  static_cast<unsigned long long>(c.frames_decoded),
                  static_cast<unsigned long long>(c.decode_errors),
                  static_cast<unsigned long long>(c.rotation_violations),
                  static_cast<unsigned long long>(c.late_frames));
    return text;
}

bool LogicModel::write_snapshots(const std::string& dir, std::string& error) {
    for (std::size_t i = 0; i < outputs(); ++i) {
        const std::string name = dir + "/output" + std::to_string(wiring(i).number);
        // pictures_ has no lock: only one thread at a time may write snapshots. The picture and
        // the status each take their own view, so they can come from different frames.
        picture(i, pictures_[i]);
        if (!png::write_png_file(name + ".png", pictures_[i], error) ||
            !file_replace::replace_file(name + ".json", status_json(i), 0666, &error))
            return false;
    }
    return true;
}

}  // namespace logic_model
