/*
 * Writes and syncs a temporary file, then renames it over the target; on a failure after opening,
 * the temporary is removed.
 */
#include "file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool write_all(int fd, std::string_view content) {
    // write may take just part of the content, so the rest is sent again until none is left.
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view content) {
    // One temporary name per process, so two finders never share one.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, content) && fsync(fd) == 0;
    // close comes first, so the descriptor is released even after a failed write; the rename runs
    // only if the steps before it succeeded.
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
