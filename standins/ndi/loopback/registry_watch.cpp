/*
 * Answers from a cheap stat of the folder whether its entries need reading again, by comparing
 * device, inode, size and times with the stamp kept from the last settled read.
 */
#include "loopback/registry_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace ndi_loopback {

namespace {

using namespace std::chrono_literals;

// Far beyond a file-system clock tick: a change this recent may hide another.
constexpr std::chrono::nanoseconds kSettled = 1s;
constexpr auto kReadAnyway = 30s;

int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

RegistryWatch::RegistryWatch(std::string dir) : dir_(std::move(dir)) {}

std::optional<RegistryWatch::Stamp> RegistryWatch::stamp() const {
    struct stat st {};
    if (stat(dir_.c_str(), &st) != 0) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
                 nanoseconds(st.st_ctim)};
}

bool RegistryWatch::may_have_changed() {
    const auto now = std::chrono::steady_clock::now();
    const auto current = stamp();
    // Without the seen_ test, an unreadable folder would look unchanged, because two empty
    // optionals compare equal.
    if (seen_ && current == seen_ && now - read_at_ < kReadAnyway) return false;
    read_at_ = now;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // With a last change at 10.0 s, a look at 10.6 s keeps no stamp and the next call answers true
    // again; a look at 11.1 s keeps it.
    const bool settled =
        current &&
        std::max(current->modified_ns, current->changed_ns) + kSettled.count() < nanoseconds(wall);
    seen_ = settled ? current : std::nullopt;
    return true;
}

}  // namespace ndi_loopback
