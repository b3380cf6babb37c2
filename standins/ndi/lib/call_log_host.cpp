/*
 * Appends JSON lines to the file that the environment names. The variable is read and the file
 * opened anew for each line, so no state is kept between calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/call_log.h"

namespace ndi_call_log {

namespace {

const char* log_path() {
    const char* path = std::getenv("NDI_STANDIN_LOG");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

bool enabled() { return log_path() != nullptr; }

void write(nlohmann::ordered_json line) {
    const char* path = log_path();
    if (path == nullptr) return;
    line["pid"] = static_cast<int>(getpid());
    // Bytes that are not UTF-8 become U+FFFD, so every line stays valid JSON.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // O_APPEND puts each write at the file's current end, whichever process wrote last.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    close(fd);
}

}  // namespace ndi_call_log
