/*
 * Writes a temporary beside the target, syncs it and renames it over the target, with staged_
 * telling whether a temporary is left to remove. write() must have returned true before commit()
 * is called, since commit() looks only at staged_.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

staged_file::staged_file(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {}

staged_file::~staged_file() {
    if (staged_) unlink(temporary_.c_str());
}

bool staged_file::write(const void* data, size_t size) {
    const int fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Set before the first byte is written, so the destructor also removes a half-written
    // temporary.
    staged_ = true;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // A write may take fewer bytes than asked; the loop sends the rest.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            close(fd);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when the sync failed.
    return close(fd) == 0 && synced;
}

bool staged_file::commit() {
    if (!staged_ || std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    staged_ = false;
    // The rename itself reaches the disk with its folder.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}
