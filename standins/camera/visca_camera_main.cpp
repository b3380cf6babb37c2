// visca-camera [MODE]: a camera model on <root>/dev/ttyPS1 until SIGINT or
// SIGTERM. <root>/var/camera/mode holds the mode (write another name to switch);
// each frame received is appended to <root>/var/camera/frames as a line of hex.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "camera/camera_model.h"
#include "platform/root_path.h"

namespace {

using serial_model::CameraMode;
using serial_model::CameraModel;

// Gives the first word without the white space around it, or an empty string when the file is
// missing or blank.
std::string read_word(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

void append_frames(const std::string& path, const std::vector<serial_model::Frame>& frames) {
    std::ofstream out(path, std::ios::app);
    for (const serial_model::Frame& frame : frames) {
        for (size_t b = 0; b < frame.size(); ++b) {
            // Room for a space, two digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, b == 0 ? "%02X" : " %02X", frame[b]);
            out << hex;
        }
        out << '\n';
    }
}

// Returns 2, which main passes on as the exit status.
int usage() {
    std::fprintf(stderr, "usage: visca-camera [MODE]\nmodes:\n");
    for (const auto& m : serial_model::camera_modes())
        std::fprintf(stderr, "  %-20.*s %.*s\n", static_cast<int>(m.name.size()), m.name.data(),
                     static_cast<int>(m.description.size()), m.description.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return usage();
    const std::optional<CameraMode> initial =
        argc == 2 ? serial_model::camera_mode_named(argv[1]) : CameraMode::camera;
    if (!initial) return usage();

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the model starts its thread, which inherits the mask. Otherwise a signal
    // could end the process at once, without the model's destructor removing the link.
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    const std::string dir = platform::root_path("/var/camera");
    std::filesystem::create_directories(dir);
    const std::string mode_file = dir + "/mode";
    const std::string frames_file = dir + "/frames";
    // The temporary stream closes at the end of the statement, so the name is in the file before
    // the loop first reads it.
    std::ofstream(mode_file) << serial_model::camera_mode_name(*initial) << '\n';
    std::ofstream(frames_file, std::ios::trunc).close();

    CameraModel model(*initial);
    std::string mode_word(serial_model::camera_mode_name(*initial));
    std::printf("visca-camera: %s on %s (%s)\n", mode_word.c_str(),
                platform::root_path("/dev/ttyPS1").c_str(), model.slave_path().c_str());
    std::fflush(stdout);

    const timespec tick{0, 20'000'000};
    for (;;) {
        // This wait is also the pace of the loop: it returns a signal number, or -1 after 20 ms
        // without one.
        const bool stopping = sigtimedwait(&stop, nullptr, &tick) >= 0;
        const std::string word = read_word(mode_file);
        // An empty word is a control file being rewritten.
        if (!word.empty() && word != mode_word) {
            // An unknown word is remembered too, so its message appears once and not on every
            // turn; the model keeps its former mode.
            mode_word = word;
            if (const auto mode = serial_model::camera_mode_named(word)) {
                model.set_mode(*mode);
                std::printf("visca-camera: mode %s\n", word.c_str());
            } else {
                std::printf("visca-camera: unknown mode %s\n", word.c_str());
            }
            std::fflush(stdout);
        }
        // Frames are collected before the stop is acted on, so those recorded up to the last turn
        // still reach the file.
        const auto frames = model.take_frames();
        if (!frames.empty()) append_frames(frames_file, frames);
        if (stopping) break;
    }
    // Leaving main destroys the model, which joins its thread and removes its link.
    return 0;
}
