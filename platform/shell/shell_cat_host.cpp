#include "platform/root_path.h"
#include "platform/shell_cat.h"

namespace platform {

// The file lies under QUILLON_ROOT, which the shell gets as its first argument
// and never as command text, so no root name can change what the command does.
std::vector<std::string> shell_cat_command(std::string_view absolute_path) {
    return {"/bin/sh", "-c", "cat \"$1\"", "sh", root_path(absolute_path)};
}

}  // namespace platform
