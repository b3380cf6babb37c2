#pragma once

#include <string>
#include <vector>

// Runs a program found on PATH directly with its argument vector (no shell),
// standard input, output and error on /dev/null, and no descriptor of ours
// inherited. Returns its exit status, or -1 when it could not be run or did
// not exit normally.
int run_command(const std::vector<std::string>& argv);
