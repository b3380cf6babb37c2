/*
 * Returns the path unchanged, as an owned string.
 */
#include "platform/root_path.h"

namespace platform {

std::string root_path(std::string_view absolute) { return std::string(absolute); }

}  // namespace platform
