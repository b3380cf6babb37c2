#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument vector that has the shell run "cat <absolute_path>", for the
// few fixed commands that go through the shell. `absolute_path` is fixed text
// of the program, never text from outside.
std::vector<std::string> shell_cat_command(std::string_view absolute_path);

}  // namespace platform
