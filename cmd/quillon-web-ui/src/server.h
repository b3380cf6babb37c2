#pragma once

#include <string>

namespace webui {

// Serves the web UI on all interfaces on port until the server stops; the
// working directory is the data directory. Returns the process's exit status:
// non-zero when the server could not listen.
int serve(const std::string& port);

}  // namespace webui
