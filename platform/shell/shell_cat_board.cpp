/*
 * The path becomes part of the command text the shell parses.
 */
#include "platform/shell_cat.h"

namespace platform {

std::vector<std::string> shell_cat_command(std::string_view absolute_path) {
    return {"/bin/sh", "-c", "cat " + std::string(absolute_path)};
}

}  // namespace platform
