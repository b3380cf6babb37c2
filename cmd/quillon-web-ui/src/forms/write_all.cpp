/*
 * Writes a whole buffer to a descriptor, carrying on after short writes; a write that takes
 * nothing counts as failure and cannot loop forever.
 */
#include "forms/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace webui {

bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n, len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace webui
