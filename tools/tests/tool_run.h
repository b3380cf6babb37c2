#pragma once

#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace tools_test {

// What a one-shot tool left behind: its exit status (-1 when it did not end by
// itself within the time-out) and its output lines, standard error included.
struct ToolRun {
    int exit_status = -1;
    std::vector<std::string> lines;
};

// Runs a tool of this tree (e.g. "tools/aic3104-setup") under the current root.
inline ToolRun run_tool(const std::string& program) {
    testing_support::ChildProcess child({testing_support::built_program(program)});
    ToolRun run;
    const auto status = child.wait_exit(std::chrono::seconds(60));
    if (status && WIFEXITED(*status)) run.exit_status = WEXITSTATUS(*status);
    std::istringstream output(child.output());
    for (std::string line; std::getline(output, line);) run.lines.push_back(line);
    return run;
}

}  // namespace tools_test
