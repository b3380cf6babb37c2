#pragma once

#include <string>

namespace webui {

// A request target as the request log shows it: the value of every query
// field whose name holds "password" is replaced by "***", so that a password
// someone put into an address never reaches the log.
std::string target_for_log(const std::string& target);

}  // namespace webui
