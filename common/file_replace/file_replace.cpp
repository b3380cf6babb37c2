#include "file_replace/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace file_replace {

namespace {

std::string errno_text() { return std::strerror(errno); }

// A name beside path that no other writer in this or another process uses,
// and that nobody else can guess in a folder others write to.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    return path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(salt) + "-" +
           std::to_string(counter++);
}

// The rename itself reaches the disk with its folder.
void sync_folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Whether folder is its owner's own: it belongs to this process's user or to
// root, and nobody else may write in it. What stands in any other folder (a
// link, a file's mode) may have been planted there by someone else.
bool folder_is_owners_own(const std::filesystem::path& folder) {
    struct stat st {};
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
    return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string resolved_path(const std::string& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) break;
        if (!folder_is_owners_own(current.parent_path())) break;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

namespace {

// The process id of a temporary's name ("<file>.new-<pid>-<salt>-<n>", or
// "<file>.new-<pid>-<n>" as older programs named them), or 0 when the name is
// not one.
pid_t temporary_owner(const std::string& name) {
    static constexpr std::string_view kMark = ".new-";
    const size_t mark = name.rfind(kMark);
    if (mark == std::string::npos || mark == 0) return 0;
    std::string_view rest = std::string_view(name).substr(mark + kMark.size());
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 10 &&
               t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view numbers[3];
    size_t count = 0;
    for (; count < 3 && !rest.empty(); ++count) {
        const size_t dash = rest.find('-');
        numbers[count] = rest.substr(0, dash);
        if (!digits(numbers[count])) return 0;
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    }
    if (count < 2 || !rest.empty()) return 0;
    const long pid = std::stol(std::string(numbers[0]));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

bool process_runs(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

staged_file::staged_file(std::string path, mode_t new_mode, mode_t dropped_bits, sync_mode sync)
    : path_(resolved_path(path)), new_mode_(new_mode), dropped_bits_(dropped_bits), sync_(sync) {}

staged_file::~staged_file() {
    if (staged_) unlink(temporary_.c_str());
}

bool staged_file::fail(const std::string& what) {
    error_ = what;
    return false;
}

bool staged_file::write(std::string_view content) {
    if (staged_) unlink(temporary_.c_str());
    staged_ = false;
    // A link still standing at path_ is one not to follow: it is replaced,
    // and its target's permissions play no part.
    struct stat existing {};
    const bool exists = lstat(path_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode);
    if (exists && !S_ISREG(existing.st_mode)) return fail(path_ + ": not a regular file");
    // The old file lends its permission bits only, never setuid, setgid or
    // sticky, and only in a folder where nobody else could have planted it.
    const bool keeps_mode =
        exists && folder_is_owners_own(std::filesystem::path(path_).parent_path());
    temporary_ = temporary_name(path_);
    const int fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode_);
    if (fd < 0) return fail("open " + path_ + ": " + errno_text());
    bool ok = (!keeps_mode || fchmod(fd, existing.st_mode & 0777 & ~dropped_bits_) == 0) &&
              write_all(fd, content) && (sync_ == sync_mode::none || fsync(fd) == 0);
    std::string what = ok ? "" : "write " + path_ + ": " + errno_text();
    if (close(fd) != 0 && ok) ok = false, what = "close " + path_ + ": " + errno_text();
    if (!ok) {
        unlink(temporary_.c_str());
        return fail(what);
    }
    staged_ = true;
    return true;
}

bool staged_file::commit() {
    if (!staged_) return false;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string what = "rename " + path_ + ": " + errno_text();
        return fail(what);
    }
    staged_ = false;
    if (sync_ == sync_mode::to_disk) sync_folder_of(path_);
    return true;
}

bool replace_file(const std::string& path, std::string_view content, mode_t new_mode,
                  std::string* error) {
    staged_file file(path, new_mode);
    if (file.write(content) && file.commit()) return true;
    if (error != nullptr) *error = file.error();
    return false;
}

int remove_stale_temporaries(const std::string& folder) {
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t owner = temporary_owner(name);
        std::error_code kind_error;
        if (owner == 0 ||
            entry.symlink_status(kind_error).type() != std::filesystem::file_type::regular ||
            process_runs(owner))
            continue;
        if (unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace file_replace
