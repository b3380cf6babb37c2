/*
 * Runs a camera behind a pseudo-terminal. The constructor prepares the terminal, the link and a
 * wake-up pipe, then starts a thread that reads bytes, cuts them into frames, records each one and
 * writes the answer. The mutex guards the recorded frames, the camera state and the pending
 * ignored frame, which callers reach from other threads. The destructor stops the thread before it
 * closes the descriptors.
 */
#include "camera/camera_model.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "camera_answers.h"

namespace serial_model {
namespace {

constexpr uint8_t frame_end = 0xFF;
constexpr size_t longest_frame = 64;  // longer runs without an end mark count as one frame

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("camera model: " + what + ": " + std::strerror(errno));
}

}  // namespace

CameraModel::CameraModel(CameraMode mode, std::string link) : link_(std::move(link)), mode_(mode) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ == -1) throw failure("posix_openpt");
    char name[256];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
        throw failure("pseudo-terminal");
    slave_path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ == -1) throw failure("open " + slave_path_);
    termios raw{};
    tcgetattr(slave_, &raw);
    // Raw mode keeps the terminal from echoing, translating or holding back bytes, which would
    // corrupt binary frames.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);

    namespace fs = std::filesystem;
    fs::create_directories(fs::path(link_).parent_path());
    std::error_code ignored;
    // Only a symbolic link is cleared away, even a dangling one; with anything else at that path,
    // create_symlink throws.
    if (fs::is_symlink(fs::symlink_status(link_))) fs::remove(link_, ignored);
    fs::create_symlink(slave_path_, link_);

    if (pipe2(wake_, O_CLOEXEC) != 0) throw failure("pipe");
    ignore_next_ = mode == CameraMode::missing_ack;
    // Started last, because the thread uses the descriptors and the mode at once.
    thread_ = std::thread([this] { serve(); });
}

CameraModel::~CameraModel() {
    if (thread_.joinable()) {
        // The thread waits in poll without a timeout, so a byte in the pipe is what wakes it to
        // stop.
        const char stop = 0;
        (void)!write(wake_[1], &stop, 1);
        thread_.join();
    }
    std::error_code ec;
    // The link goes only if it still points to this model's terminal, so one made since by another
    // model stays.
    if (std::filesystem::read_symlink(link_, ec) == slave_path_) std::filesystem::remove(link_, ec);
    for (int fd : {wake_[0], wake_[1], slave_, master_})
        if (fd != -1) close(fd);
}

void CameraModel::set_mode(CameraMode mode) {
    // The mode and the ignore flag change under one lock, so a frame is never answered with one
    // new and the other old.
    std::lock_guard lock(mtx_);
    mode_ = mode;
    ignore_next_ = mode == CameraMode::missing_ack;
}

termios CameraModel::terminal_settings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
}

std::vector<Frame> CameraModel::frames() const {
    std::lock_guard lock(mtx_);
    return frames_;
}

bool CameraModel::wait_for_frames(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mtx_);
    // Counts the frames not yet taken, so take_frames starts the count again; false means the
    // timeout passed first.
    return received_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

std::vector<Frame> CameraModel::take_frames() {
    std::lock_guard lock(mtx_);
    return std::exchange(frames_, {});
}

CameraState CameraModel::state() const {
    std::lock_guard lock(mtx_);
    return state_;
}

void CameraModel::set_state(const CameraState& state) {
    std::lock_guard lock(mtx_);
    state_ = state;
}

void CameraModel::serve() {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    uint8_t buf[256];
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const ssize_t got = read(master_, buf, sizeof buf);
        if (got > 0) take(buf, static_cast<size_t>(got));
    }
}

void CameraModel::take(const uint8_t* bytes, size_t count) {
    // Loop-back returns the bytes as they come, without waiting for an end mark; they are still
    // framed and recorded below.
    if (mode_ == CameraMode::loopback) send(Frame(bytes, bytes + count));
    for (size_t i = 0; i < count; ++i) {
        partial_.push_back(bytes[i]);
        // Without an end mark, 70 bytes make one frame of 64 and leave 6 in partial_.
        if (bytes[i] == frame_end || partial_.size() == longest_frame) frame_complete();
    }
}

void CameraModel::frame_complete() {
    std::vector<Write> writes;
    {
        // The lock covers recording and choosing the answer, but not the sleeps and writes below,
        // so callers are not held up by them. An ignored frame is recorded all the same.
        std::lock_guard lock(mtx_);
        frames_.push_back(partial_);
        if (ignore_next_)
            ignore_next_ = false;
        else
            writes = answer_frame(mode_, state_, partial_);
    }
    received_.notify_all();
    // Only the serving thread touches partial_, so it needs no lock.
    partial_.clear();
    for (const Write& w : writes) {
        std::this_thread::sleep_for(w.delay);
        send(w.bytes);
    }
}

void CameraModel::send(const Frame& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from done; an interrupted
        // write is tried again.
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

}  // namespace serial_model
