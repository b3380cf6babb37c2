/*
 * Collects one line of text per bus access in memory and appends the whole batch to the bus's log
 * when the object is destroyed. The six space-separated fields are the ones read_log splits apart,
 * so both must change together.
 */
#include "chips/transaction_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "chips/i2c_sim.h"
#include "platform/physmem_sim.h"

namespace chips {

void TransactionLog::record(uint8_t addr, const std::string& key, bool write,
                            std::optional<uint8_t> value, const char* result) {
    char value_text[4] = "--";
    if (value) std::snprintf(value_text, sizeof value_text, "%02x", *value);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s 0x%02x %s %c %s %s\n",
                                platform::sim::format_time(platform::sim::now_us()).c_str(), addr,
                                key.c_str(), write ? 'W' : 'R', value_text, result);
    lines_.append(line, static_cast<std::size_t>(n));
}

TransactionLog::~TransactionLog() {
    if (lines_.empty()) return;
    const int fd =
        ::open(i2c_sim::log_path(bus_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A destructor has no way to return an error, so the batch is dropped silently if the log
    // can't be opened.
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, lines_.data(), lines_.size());
    ::close(fd);
}

}  // namespace chips
