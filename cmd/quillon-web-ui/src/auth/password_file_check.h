#pragma once

#include <string>
#include <string_view>

namespace webui {

// A password file that can be read but holds no usable hash makes every login
// fail. Logs one line naming the file and why it cannot be used (never its
// content), once for each state of such a file: a file that changes, or comes
// back after a usable one, is told again.
void check_password_file(const std::string& path, std::string_view content);

}  // namespace webui
