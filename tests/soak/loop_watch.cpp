#include "loop_watch.h"

#include <string_view>

namespace soak {

namespace {

// What the program prints as it follows a change: the loop seeing a new rate
// flag or format code, restarting both decoders for the shared clock, or one
// output's decoder; the engine stopping and starting its threads.
constexpr std::string_view kChangeLines[] = {
    "m_rate",      "vid_format",   "configuring for", "decode 0 stop", "decode 1 stop",
    "stop_decode", "start_decode", "Stop Decode",     "Start Decode",
};

}  // namespace

LoopWatch::LoopWatch(const testing_support::ChildProcess& program, std::string status_file_1,
                     std::string status_file_2)
    : program_(program),
      status_files_{std::move(status_file_1), std::move(status_file_2)},
      read_(program.output().size()) {
    start_over();
}

void LoopWatch::start_over() {
    stage_ = kAwaitPassEnd;
    awaited_version_ = version_of(awaited());
}

bool LoopWatch::look() {
    if (printed_change()) {
        start_over();
        return false;
    }
    if (stage_ == kWholePass) return true;
    const Version now = version_of(awaited());
    if (now == awaited_version_) return true;
    stage_ = static_cast<Stage>(stage_ + 1);
    if (stage_ != kWholePass) awaited_version_ = version_of(awaited());
    return true;
}

const std::string& LoopWatch::awaited() const {
    return status_files_[stage_ == kAwaitNextPass ? 0 : 1];
}

// A file the program replaces whole: a new version is a new file, or the same
// inode written again.
LoopWatch::Version LoopWatch::version_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim};
}

// Whole lines only: a line is looked at once, when its end has come.
bool LoopWatch::printed_change() {
    const std::string fresh = program_.output(read_);
    read_ += fresh.size();
    pending_line_ += fresh;
    const size_t end = pending_line_.rfind('\n');
    if (end == std::string::npos) return false;
    const std::string_view lines(pending_line_.data(), end);
    bool changed = false;
    for (std::string_view line : kChangeLines)
        if (lines.find(line) != std::string_view::npos) changed = true;
    pending_line_.erase(0, end + 1);
    return changed;
}

}  // namespace soak
