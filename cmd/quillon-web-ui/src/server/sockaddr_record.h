#pragma once

#include <sys/socket.h>

#include <cstring>

namespace webui {

// The address record of the family behind a plain sockaddr pointer (such as
// getifaddrs hands out), copied out: the pointer need not be aligned for the
// family's own record.
template <typename Record>
Record record_of(const sockaddr* sa) {
    Record record{};
    std::memcpy(&record, sa, sizeof record);
    return record;
}

}  // namespace webui
