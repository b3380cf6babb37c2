// Whole small files of the board control: written at once, read up to a size.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lumo/src/hw/lt8618.h"

void lt8618::saveFile(const char* filename, const void* buf, size_t bufSize) {
    const int fd =
        ::open(filename, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto* bytes = static_cast<const char*>(buf);
    for (size_t done = 0; regular && done < bufSize;) {
        const ssize_t n = ::write(fd, bytes + done, bufSize - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

size_t lt8618::loadFile(const char* filename, void* buf, size_t bufSize) {
    // Without blocking on a FIFO or a device that sits where a file should be.
    const int fd = ::open(filename, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    size_t total = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        auto* bytes = static_cast<char*>(buf);
        while (total < bufSize) {
            const ssize_t n = ::read(fd, bytes + total, bufSize - total);
            if (n > 0) {
                total += static_cast<size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    return total;
}
