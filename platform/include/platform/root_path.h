#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every absolute system path (/etc, /tmp, /dev, /bin) goes through here. On the
// board it is returned unchanged; the host build places it under $QUILLON_ROOT
// so that nothing touches the development machine's own files.
std::string root_path(std::string_view absolute);

}  // namespace platform
