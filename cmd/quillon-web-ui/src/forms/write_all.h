#pragma once

#include <cstddef>

namespace webui {

// Writes all `len` bytes to `fd`, going on after a signal; false on any other
// failure, with errno saying why.
bool write_all(int fd, const char* data, std::size_t len);

}  // namespace webui
