#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Commands a program runs with a time limit: each is started as the leader of
// a process group of its own, so that when it overruns, it and everything it
// started (a shell's children, a script's background jobs) end together; a
// process left behind could hold a FIFO or the output pipe for good.
namespace child_group {

enum class error_output { inherited, discarded };

// Starts argv[0] (looked up on PATH unless it holds a slash) with exactly
// these arguments: standard input on /dev/null, standard output on output_fd,
// standard error as asked, no other descriptor inherited, default signal
// handling and nothing blocked. Returns 0 and the leader's id in pid, or the
// error number of the failed start.
int start(const std::vector<std::string>& argv, int output_fd, error_output errors, pid_t& pid);

// Kills the whole group of a leader that start gave. Safe while the leader
// is not yet reaped: until then no other group can take its id.
void end(pid_t leader);

}  // namespace child_group
