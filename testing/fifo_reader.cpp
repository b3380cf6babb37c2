/*
 * A background thread opens the FIFO again and again, storing what arrives up to each end-of-file
 * as one cycle. Queries split the stored cycles into messages on demand, under the mutex that also
 * guards the stop and finish flags. Destruction sets the stop flag, then wakes the thread out of
 * its blocking open or read.
 */
#include "testing/fifo_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

FifoReader::FifoReader(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0666) != 0 && errno != EEXIST)
        throw std::runtime_error("mkfifo " + path_);
    thread_ = std::thread([this] { run(); });
}

FifoReader::~FifoReader() {
    {
        std::lock_guard lock(mtx_);
        stop_ = true;
    }
    // Wakes the reader with a writer of our own; that open succeeds only once
    // the reader's thread has the FIFO open or waits in its open.
    for (;;) {
        // Without a reader, a non-blocking open for writing fails at once instead of hanging, so
        // the loop can retry or notice that the thread has finished.
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            break;
        }
        std::unique_lock lock(mtx_);
        if (finished_) break;
        cv_.wait_for(lock, std::chrono::milliseconds(5));
    }
    thread_.join();
}

void FifoReader::run() {
    read_cycles();
    std::lock_guard lock(mtx_);
    finished_ = true;
}

void FifoReader::read_cycles() {
    for (;;) {
        // Blocks until a writer opens; read then returns 0 once the last writer has closed.
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) return;
        std::string cycle;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) cycle.append(buf, static_cast<size_t>(n));
        close(fd);
        std::lock_guard lock(mtx_);
        // The cycle that ends after stop_ is set is dropped, including the empty one made by the
        // destructor's wake-up.
        if (stop_) return;
        cycles_.push_back(std::move(cycle));
        cv_.notify_all();
    }
}

std::vector<std::string> FifoReader::cycles() const {
    std::lock_guard lock(mtx_);
    return cycles_;
}

namespace {

void split_objects(const std::string& cycle, std::vector<std::string>& out) {
    size_t start = 0;
    // Cuts between the braces: {"a":1}{"b":2} matches at 6, giving the first 7 characters, and the
    // search resumes at 7. An empty cycle yields nothing.
    for (size_t at; (at = cycle.find("}{", start)) != std::string::npos; start = at + 1)
        out.push_back(cycle.substr(start, at + 1 - start));
    if (start < cycle.size()) out.push_back(cycle.substr(start));
}

}  // namespace

std::vector<std::string> FifoReader::messages() const {
    std::lock_guard lock(mtx_);
    return split_messages();
}

// Callers hold mtx_.
std::vector<std::string> FifoReader::split_messages() const {
    std::vector<std::string> out;
    for (const auto& cycle : cycles_) split_objects(cycle, out);
    return out;
}

long FifoReader::wait_for(const std::string& text, std::chrono::milliseconds timeout,
                          size_t from) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mtx_);
    for (;;) {
        const auto all = split_messages();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i] == text) return static_cast<long>(i);
        // Counted under the same lock as the search, so no cycle slips in between. The fixed
        // deadline keeps unrelated messages from extending the wait.
        const size_t seen = cycles_.size();
        if (!cv_.wait_until(lock, end, [&] { return cycles_.size() != seen; })) return -1;
    }
}

}  // namespace testing_support
