// ndi-test-source: publishes one NDI source on the loopback network from a
// SpeedHQ clip (or frame files), planar float audio and tally metadata, and
// can pause, withdraw and come back on signals. See standins/ndi/README.md.

#include <signal.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "clip.h"
#include "frames.h"
#include "loopback/sender.h"
#include "options.h"
#include "streamer.h"

using namespace ndi_test_source;

namespace {

std::vector<ndi_loopback::Payload> load_pictures(const Options& o) {
    if (!o.video_frames.empty()) return load_frames(o.video_frames);
    const bool sampling_422 = o.fourcc != "SHQ0" && o.fourcc != "shq0";
    return load_clip({o.width, o.height, o.fields, sampling_422, o.clip_frames},
                     o.cache_dir.empty() ? NDI_TEST_SOURCE_CACHE_DIR : o.cache_dir);
}

ndi_loopback::SourceSpec spec_of(const Options& o) {
    return {o.name, o.address, o.groups, o.reach, o.discovery_servers};
}

// The video control file's text, up to a bound that fits any format line.
std::string read_control(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

void print_video(const Options& o, size_t pictures) {
    std::printf("video %zu pictures %dx%d %s %s\n", pictures, o.width, o.height, o.fourcc.c_str(),
                o.fields ? "fields" : "progressive");
}

// Switches the stream to the format the control file names when its text
// changes; a bad text is reported and the stream left as it is.
void follow_video_control(const Options& options, std::string& last_text, Streamer& streamer) {
    const std::string text = read_control(options.video_control);
    if (text == last_text) return;
    last_text = text;
    if (text.empty()) return;
    Options format = options;
    std::string error;
    try {
        if (!apply_video_change(text, format, error)) throw std::runtime_error(error);
        auto video = video_frames(format, load_pictures(format));
        print_video(format, video.size());
        streamer.set_video(std::move(video), format);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ndi-test-source: video control: %s\n", e.what());
    }
}

sigset_t control_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGUSR1, SIGUSR2, SIGHUP, SIGTERM, SIGINT}) sigaddset(&set, sig);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int exit_status = 0;
    const auto options = parse_options(argc, argv, exit_status);
    if (!options) return exit_status;

    std::vector<std::shared_ptr<const ndi_loopback::Frame>> video;
    try {
        if (options->video) video = video_frames(*options, load_pictures(*options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ndi-test-source: %s\n", e.what());
        return 1;
    }
    if (options->video) print_video(*options, video.size());

    // Signals are taken synchronously below; every thread started from here
    // on inherits the blocked mask.
    const sigset_t signals = control_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ndi_loopback::LoopbackSender sender(ndi_loopback::Registry::current(), spec_of(*options));
    sender.set_connection_observer([](int count) { std::printf("connections %d\n", count); });
    const auto announce = [&] {
        std::string error;
        if (!sender.announce(error)) {
            std::fprintf(stderr, "ndi-test-source: %s\n", error.c_str());
            return false;
        }
        std::printf("ready %s %s\n", sender.url().c_str(), options->name.c_str());
        return true;
    };
    if (options->start_withdrawn) {
        std::printf("withdrawn\n");
    } else if (!announce()) {
        return 1;
    }

    Streamer streamer(sender, *options, std::move(video));
    if (options->start_paused) std::printf("paused\n");

    std::string control_text;  // what the control file held when last looked at
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    for (;;) {
        timespec wait{0, 200 * 1000 * 1000};
        const int sig = sigtimedwait(&signals, nullptr, &wait);
        if (sig == SIGTERM || sig == SIGINT) break;
        if (sig == SIGUSR1) {
            streamer.set_paused(true);
            std::printf("paused\n");
        } else if (sig == SIGUSR2) {
            if (sender.announced() || announce()) {
                streamer.set_paused(false);
                std::printf("resumed\n");
            }
        } else if (sig == SIGHUP) {
            sender.withdraw();
            std::printf("withdrawn\n");
        }
        if (options->video && !options->video_control.empty())
            follow_video_control(*options, control_text, streamer);
        if (options->exit_after_s > 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double ran = static_cast<double>(now.tv_sec - started.tv_sec) +
                               static_cast<double>(now.tv_nsec - started.tv_nsec) / 1e9;
            if (ran >= options->exit_after_s) break;
        }
    }
    sender.withdraw();
    std::printf("withdrawn\n");
    return 0;
}
