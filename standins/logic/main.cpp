// logic-model: plays the board's programmable logic on the simulated physical
// memory of $QUILLON_ROOT: every output takes, decodes and shows the frames its
// decoder's program announces, and the pictures are written for people to
// look at (standins/logic/README.md).
//
//   logic-model [--board dual|4k] [--dir DIR] [--every MS]

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "chips/i2c_sim.h"
#include "file_replace/file_replace.h"
#include "logic_model/logic_model.h"
#include "platform/root_path.h"

namespace {

using namespace std::chrono_literals;

// The handlers only set these flags and the main loop does the work, since a signal handler may
// not safely write files or take locks.
std::atomic<bool> stop_requested{false};
std::atomic<bool> snapshot_requested{false};

void on_stop(int) { stop_requested = true; }
void on_snapshot(int) { snapshot_requested = true; }

int usage() {
    std::fprintf(stderr, "usage: logic-model [--board dual|4k] [--dir DIR] [--every MS]\n");
    // Status 2 means a wrong command line; failures while running give 1.
    return 2;
}

// A page that shows the outputs' pictures and reloads itself every second.
constexpr const char* kViewer =
    "<!doctype html>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"1\">\n"
    "<title>Outputs</title>\n"
    "<style>body{background:#202020;color:#ddd;font:14px sans-serif}"
    "figure{display:inline-block;width:48%;margin:0.5%}img{width:100%}</style>\n";

std::string viewer_page(const logic_model::LogicModel& model) {
    std::string page = kViewer;
    for (std::size_t i = 0; i < model.outputs(); ++i) {
        const std::string n = std::to_string(model.wiring(i).number);
        // The names must match those write_snapshots uses, and they are relative, so the page has
        // to lie in the same directory as the pictures.
        page += "<figure><img src=\"output" + n + ".png\" alt=\"output " + n +
                "\"><figcaption>output " + n + "</figcaption></figure>\n";
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    bool uhd = false;
    std::string dir = platform::root_path("/var/logic");
    long every_ms = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // says.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--board" && (value == "dual" || value == "4k")) {
            uhd = value == "4k";
        } else if (arg == "--dir" && !value.empty()) {
            dir = value;
        } else if (arg == "--every") {
            char* end = nullptr;
            every_ms = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number: "250" passes, "250ms" stops at the m. A number too
            // large for long comes back as the largest long and fails the range.
            if (value.empty() || *end != '\0' || every_ms < 50 || every_ms > 60000) return usage();
        } else {
            return usage();
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "logic-model: cannot make %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const std::string memory = platform::root_path("/dev/mem");
    std::unique_ptr<logic_model::LogicModel> model;
    try {
        // The constructor throws when the memory file cannot be opened or a register window cannot
        // be mapped.
        model = std::make_unique<logic_model::LogicModel>(
            memory, uhd ? logic_model::uhd_board() : logic_model::dual_board(),
            [](uint32_t generator) { return chips::i2c_sim::logic_pixel_clock_hz(generator); },
            stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "logic-model: %s\n", e.what());
        return 1;
    }
    std::string error;
    // Written once, as the outputs do not change while the program runs; the page's own reload
    // fetches newer pictures.
    if (!file_replace::replace_file(dir + "/outputs.html", viewer_page(*model), 0666, &error)) {
        std::fprintf(stderr, "logic-model: %s\n", error.c_str());
        return 1;
    }

    // Installed before the threads start, so that from then on these signals lead to an orderly
    // stop or a snapshot instead of killing the process.
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    struct sigaction snapshot {};
    snapshot.sa_handler = on_snapshot;
    sigaction(SIGUSR1, &snapshot, nullptr);

    // Text written before this program started is played first, so the text memories are caught up
    // when the outputs begin.
    model->follow_trace();
    model->start();
    std::printf("logic-model: %zu output(s) on %s, pictures every %ld ms in %s\n", model->outputs(),
                memory.c_str(), every_ms, dir.c_str());
    std::fflush(stdout);

    // Due at once: the first pass writes the pictures without waiting for the interval.
    auto next_snapshot = std::chrono::steady_clock::now();
    while (!stop_requested) {
        model->follow_trace();
        const auto now = std::chrono::steady_clock::now();
        // exchange clears the request before the writing begins, so a signal that arrives
        // meanwhile is kept for the next pass. When the interval is due the request is not looked
        // at, and it brings another snapshot one pass later.
        if (now >= next_snapshot || snapshot_requested.exchange(false)) {
            if (!model->write_snapshots(dir, error)) {
                // A failed snapshot does not end the program; the next one tries again.
                std::fprintf(stderr, "logic-model: %s\n", error.c_str());
            }
            // Counted from this pass, not from the time it was due, so slow writes do not pile up:
            // due at 1000 ms but noticed at 1015, the next at an interval of 1000 is due at 2015.
            next_snapshot = now + std::chrono::milliseconds(every_ms);
        }
        std::this_thread::sleep_for(20ms);
    }
    // The threads end first, so the last pictures and counters show a state that no longer
    // changes.
    model->stop();
    model->follow_trace();
    const bool written = model->write_snapshots(dir, error);
    if (!written) std::fprintf(stderr, "logic-model: %s\n", error.c_str());
    // Only this last snapshot decides the exit status; earlier failures were just printed.
    return written ? 0 : 1;
}
