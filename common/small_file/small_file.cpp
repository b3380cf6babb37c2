/*
 * Reads small files whole within a byte limit, and consumes marker files, while reporting each
 * distinct problem with a path once. Both readers go through open_regular, which refuses anything
 * but a regular file of acceptable size, and then check the limit again because the file can grow
 * after it is measured. Failures pass through fail, which records and prints them. A successful
 * read or a missing file clears the record, so the same problem is printed again if it returns.
 */
#include "small_file/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace small_file {

namespace {

// What was last reported for a path: the same problem with the same file is
// not reported again.
struct problem {
    std::string text;
    // Identity, size and modification time make a replaced or edited file count as a new problem
    // even when the text is the same.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const problem&) const = default;
};

class reported_problems {
  public:
    // The lock also covers the printing, so messages from several threads come out in the order
    // they were recorded. One problem is kept per path, so two that alternate are printed at every
    // change.
    void report(const std::string& path, problem p) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto [at, added] = last_.try_emplace(path, p);
        if (!added && at->second == p) return;
        at->second = p;
        std::printf("%s not read: %s.\n", path.c_str(), p.text.c_str());
        std::fflush(stdout);
    }
    void clear(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_.erase(path);
    }

  private:
    std::mutex mutex_;
    std::map<std::string, problem> last_;
};

reported_problems& reported() {
    static reported_problems instance;
    return instance;
}

// Without a stat result the identity fields stay 0, and such problems are told apart by their text
// alone.
problem problem_of(std::string text, const struct stat* st) {
    problem p{std::move(text)};
    if (st != nullptr) {
        p.dev = st->st_dev;
        p.ino = st->st_ino;
        p.size = st->st_size;
        p.mtime_ns = static_cast<long long>(st->st_mtim.tv_sec) * 1000000000 + st->st_mtim.tv_nsec;
    }
    return p;
}

std::string too_large_text(std::size_t limit) {
    return "it holds more than " + std::to_string(limit) + " bytes";
}

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

// Hands the outcome back so that a caller can report and return in one statement.
outcome fail(const std::string& path, outcome why, const std::string& text, const struct stat* st) {
    reported().report(path, problem_of(text, st));
    return why;
}

// Reads until the end of the file or until into is full; -1 on a read error.
ssize_t read_up_to(int fd, char* into, std::size_t size) {
    std::size_t total = 0;
    // A read may deliver less than was asked for, so a short count alone does not mean the end of
    // the file; only 0 does.
    while (total < size) {
        const ssize_t n = ::read(fd, into + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

// Closes the descriptor on every way out of a reader. Copying is deleted because two owners would
// close the same number twice.
class descriptor {
  public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;

  private:
    int fd_;
};

// Opens path for reading without waiting and checks what was opened, so a link
// is judged by what it leads to. A device is refused before it is opened
// (opening some has effects); O_NONBLOCK keeps a FIFO put there meanwhile from
// holding the open.
outcome open_regular(const std::string& path, std::size_t limit, int& fd, struct stat& st) {
    // The problem has already been reported by this call. A path that cannot be examined gives
    // false and is left for the open below to classify.
    if (odd_file_at(path)) return outcome::not_regular;
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // An absent file is a normal state, not a problem, so nothing is printed.
        if (errno == ENOENT || errno == ENOTDIR) {
            reported().clear(path);
            return outcome::missing;
        }
        // Opening a socket gives ENXIO; this catches one that appeared after the check above.
        if (errno == ENXIO) return fail(path, outcome::not_regular, "it is a socket", nullptr);
        return fail(path, outcome::failed, std::strerror(errno), nullptr);
    }
    // From here on fd is open even when an error is returned, so the caller has to take ownership
    // of it whatever the outcome.
    if (fstat(fd, &st) != 0) return fail(path, outcome::failed, std::strerror(errno), nullptr);
    if (!S_ISREG(st.st_mode)) return fail(path, outcome::not_regular, kind_of(st.st_mode), &st);
    if (static_cast<std::size_t>(st.st_size) > limit)
        return fail(path, outcome::too_large, too_large_text(limit), &st);
    return outcome::read;
}

// Whether anything follows what was read: a file that grew past the bound
// after it was measured.
bool more_follows(int fd) {
    // The probe consumes a byte, so this may be called only after the last wanted read.
    char probe = 0;
    return read_up_to(fd, &probe, 1) > 0;
}

}  // namespace

bool odd_file_at(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    reported().report(path, problem_of(kind_of(st.st_mode), &st));
    return true;
}

// On any outcome but read, content is left empty, so a partial file is never handed out.
outcome read(const std::string& path, std::size_t limit, std::string& content) {
    content.clear();
    int fd = -1;
    struct stat st {};
    const outcome opened = open_regular(path, limit, fd, st);
    const descriptor owner(fd);
    if (opened != outcome::read) return opened;
    // The measured size is a hint: the file may grow while it is read.
    content.resize(static_cast<std::size_t>(st.st_size));
    ssize_t n = read_up_to(fd, content.data(), content.size());
    // A full read may mean that the file has grown, or that its size is reported as 0 as in /proc,
    // so reading goes on to the end. A short read means it shrank, and content is cut to what
    // arrived.
    if (n >= 0 && static_cast<std::size_t>(n) == content.size()) {
        char chunk[4096];
        for (ssize_t more = 1; more > 0 && content.size() <= limit;) {
            // Asks for at most one byte past the limit, enough to prove the excess. With a limit
            // of 1024 and 1000 bytes held it asks for 25; if all arrive, the size is 1025 and the
            // file is refused.
            more = read_up_to(fd, chunk, std::min(sizeof chunk, limit + 1 - content.size()));
            if (more < 0) n = -1;
            if (more > 0) content.append(chunk, static_cast<std::size_t>(more));
        }
    } else if (n >= 0) {
        content.resize(static_cast<std::size_t>(n));
    }
    if (n < 0) {
        content.clear();
        return fail(path, outcome::failed, std::strerror(errno), &st);
    }
    if (content.size() > limit) {
        content.clear();
        return fail(path, outcome::too_large, too_large_text(limit), &st);
    }
    reported().clear(path);
    return outcome::read;
}

// The buffer's size is the limit, and a file that fills it exactly is accepted. No terminating
// zero is added, and after a failure length is 0 although the buffer may have been written to.
outcome read_into(const std::string& path, std::span<char> buffer, std::size_t& length) {
    length = 0;
    int fd = -1;
    struct stat st {};
    const outcome opened = open_regular(path, buffer.size(), fd, st);
    const descriptor owner(fd);
    if (opened != outcome::read) return opened;
    const ssize_t n = read_up_to(fd, buffer.data(), buffer.size());
    if (n < 0) return fail(path, outcome::failed, std::strerror(errno), &st);
    // Fewer bytes than the buffer holds means the end was reached, so only a full buffer needs the
    // probe.
    if (static_cast<std::size_t>(n) == buffer.size() && more_follows(fd))
        return fail(path, outcome::too_large, too_large_text(buffer.size()), &st);
    length = static_cast<std::size_t>(n);
    reported().clear(path);
    return outcome::read;
}

std::string read_first_word(const std::string& path, std::size_t limit) {
    std::string text;
    if (read(path, limit, text) != outcome::read) return {};
    // The cast matters because isspace is undefined for negative values, which bytes above 127
    // have where char is signed.
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), is_space);
    // For "  cam 1" this gives "cam"; empty or blank text gives an empty string, the same as a
    // failed read.
    return std::string(begin, std::find_if(begin, text.end(), is_space));
}

// True means that a regular file was there and this call removed it, so one marker triggers one
// action. lstat judges a link itself, so a link to a regular file does not count as a marker.
bool take_marker(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        reported().clear(path);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        if (::unlink(path.c_str()) == 0) return true;
        fail(path, outcome::failed, std::string("cannot remove it: ") + std::strerror(errno), &st);
        // A marker that cannot be removed does not count as taken; otherwise it would trigger
        // again on every call.
        return false;
    }
    // remove_all takes a link itself, never what it leads to.
    std::error_code ec;
    // A folder goes with all its contents. The error code form reports a failed removal through ec
    // instead of throwing.
    std::filesystem::remove_all(path, ec);
    fail(path, outcome::not_regular,
         kind_of(st.st_mode) + (ec ? ", and cannot be removed: " + ec.message() : ", removed"),
         &st);
    return false;
}

}  // namespace small_file
