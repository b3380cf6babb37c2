/*
 * Supplies compressed pictures as payloads in memory, either from a cached clip or from files the
 * caller names. load_clip() derives a folder name from the format, has ffmpeg fill that folder if
 * its marker is absent, and then reads it. Both entry points end in read_frames(), which checks
 * the layout of each picture and refuses an empty set, so callers get at least one frame or an
 * exception.
 */
#include "clip.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "speedhq_layout.h"

extern char** environ;

namespace fs = std::filesystem;

namespace ndi_test_source {

namespace {

constexpr const char* kCompleteMarker = "complete";

// The key holds each field of the format, so clips that differ in one do not share a folder:
// 1280x720, 4:2:2, progressive, 30 frames gives "shq-1280x720-422-progressive-30". A new field
// that changes the pictures has to be added here too, or old clips would be reused.
std::string clip_key(const ClipFormat& f) {
    return "shq-" + std::to_string(f.width) + "x" + std::to_string(f.height) + "-" +
           (f.sampling_422 ? "422" : "420") + "-" + (f.fields ? "fields" : "progressive") + "-" +
           std::to_string(f.frames);
}

// Runs ffmpeg with an argument vector; its own error output goes to ours.
void run_ffmpeg(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn; the
    // null pointer after them ends the vector.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    // The child would inherit the calling thread's blocked signals; an empty mask lets it receive
    // those meant to stop it.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("cannot run ffmpeg: ") + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure, just like a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg failed to make the clip");
}

void encode_clip(const ClipFormat& f, const fs::path& into) {
    // Splitting doubles the count: 30 frames with fields need 60 pictures, or the clip would stop
    // halfway.
    const int pictures = f.fields ? 2 * f.frames : f.frames;
    std::vector<std::string> args = {
        "ffmpeg",
        "-nostdin",
        "-hide_banner",
        "-loglevel",
        "error",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(f.width) + "x" + std::to_string(f.height) + ":rate=30"};
    if (f.fields) {
        // Both fields of each frame become pictures of their own, top first.
        args.insert(args.end(), {"-vf", "setfield=tff,separatefields"});
    }
    args.insert(args.end(), {"-frames:v", std::to_string(pictures), "-c:v", "speedhq", "-pix_fmt",
                             f.sampling_422 ? "yuv422p" : "yuv420p",
                             // image2 writes every packet to a file of its own
                             "-f", "image2", (into / "%05d.shq").string()});
    run_ffmpeg(args);
}

std::vector<fs::path> files_in(const fs::path& dir) {
    // The marker is left out because it lies beside the pictures and is not one.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != kCompleteMarker)
            files.push_back(entry.path());
    // Directory order is unspecified. The zero-padded names sort in sending order, with 00002
    // before 00010, which also keeps top and bottom fields alternating.
    std::sort(files.begin(), files.end());
    return files;
}

ndi_loopback::Payload read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    const auto size = static_cast<size_t>(fs::file_size(path));
    auto payload = ndi_loopback::Payload::of_size(size);
    in.read(reinterpret_cast<char*>(payload.bytes.get()), static_cast<std::streamsize>(size));
    // Reading fewer bytes than the measured size sets the stream's fail state, so a file that
    // shrank meanwhile is refused.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return payload;
}

std::vector<ndi_loopback::Payload> read_frames(const std::vector<fs::path>& files) {
    std::vector<ndi_loopback::Payload> frames;
    for (const auto& file : files) {
        auto frame = read_file(file);
        if (!walk_speedhq_frame(frame.bytes.get(), frame.size))
            throw std::runtime_error(file.string() + " is not a SpeedHQ frame as NDI carries it");
        frames.push_back(std::move(frame));
    }
    if (frames.empty()) throw std::runtime_error("no video frames");
    return frames;
}

}  // namespace

std::vector<ndi_loopback::Payload> load_clip(const ClipFormat& format,
                                             const std::string& cache_dir) {
    const fs::path dir = fs::path(cache_dir) / clip_key(format);
    // The marker is tested rather than the folder, since it is written only after ffmpeg has
    // succeeded.
    if (!fs::exists(dir / kCompleteMarker)) {
        // Made aside and renamed into place, so that sources started together
        // never read a half-made clip.
        fs::create_directories(cache_dir);
        // The process id keeps sources that make the same clip at once out of each other's
        // folders; leftovers under that name are cleared first.
        const fs::path tmp = dir.string() + ".tmp-" + std::to_string(getpid());
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        try {
            encode_clip(format, tmp);
            std::ofstream(tmp / kCompleteMarker).close();
            std::error_code ec;
            fs::rename(tmp, dir, ec);  // fails when another source was quicker
        } catch (...) {
            fs::remove_all(tmp);
            throw;
        }
        // After a successful rename there is nothing left to remove; after a lost race this
        // deletes our copy, and the winner's clip is read below.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    return read_frames(files_in(dir));
}

std::vector<ndi_loopback::Payload> load_frames(const std::string& path) {
    if (fs::is_directory(path)) return read_frames(files_in(path));
    return read_frames({fs::path(path)});
}

}  // namespace ndi_test_source
