#pragma once

#include <string>

namespace webui {

// Serves the web UI on all interfaces on port until the server stops; the
// working directory is the data directory. Returns the process's exit status:
// 1 when the port is malformed or cannot be listened on (another program,
// or another copy of this one, has it).
int serve(const std::string& port);

}  // namespace webui
