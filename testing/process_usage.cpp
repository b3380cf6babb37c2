/*
 * Reads a process's figures from /proc: one field of its status file, or how many descriptors it
 * has open.
 */
#include "testing/process_usage.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

std::optional<std::size_t> status_kib(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon makes the whole field name match. stoul then skips the blanks and stops at the
    // unit.
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size()));
    return std::nullopt;
}

std::size_t open_descriptors(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ec);
    return ec ? 0 : static_cast<std::size_t>(std::distance(fds, {}));
}

}  // namespace testing_support
