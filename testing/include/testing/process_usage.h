#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace testing_support {

// A field of /proc/<pid>/status counted in KiB ("VmRSS", "VmHWM", "RssAnon"),
// or nullopt when the process or the field is not there.
std::optional<std::size_t> status_kib(pid_t pid, std::string_view field);

// How many descriptors the process holds open (entries of /proc/<pid>/fd).
std::size_t open_descriptors(pid_t pid);

}  // namespace testing_support
