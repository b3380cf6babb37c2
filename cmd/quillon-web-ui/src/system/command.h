#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace webui {

struct CommandResult {
    bool ok = false;     // started and ended with exit status 0
    std::string output;  // everything it wrote to standard output
    std::string error;   // why it failed, e.g. "exit status 3"; empty when ok
};

// Commands that change something (unit restarts) may take a while; queries
// run on every page request and must not hold it up for long.
inline constexpr std::chrono::seconds kCommandTimeLimit{60};
inline constexpr std::chrono::seconds kQueryTimeLimit{10};
// The commands print a few lines; one that prints more than this is stopped.
inline constexpr std::size_t kCommandOutputLimit = 1u << 20;

// Runs argv[0] (looked up on PATH unless it holds a slash) with exactly these
// arguments: no shell, standard input and error on /dev/null, no other
// descriptor of the server inherited. A command still running after the time
// limit, or printing more than kCommandOutputLimit bytes, is killed together
// with every process it started.
CommandResult run_command(const std::vector<std::string>& argv,
                          std::chrono::milliseconds limit = kCommandTimeLimit);

}  // namespace webui
