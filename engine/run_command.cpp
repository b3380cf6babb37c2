/*
 * Starts a program with posix_spawnp and waits for it, folding every failure into -1 so that a
 * caller only has to compare the result with 0.
 */
#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace {

// The argument vector as the exec family takes it: pointers into argv, ended
// by a null pointer.
std::vector<char*> argument_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

int run_command(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args = argument_pointers(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // File actions run in the order they were added, so this comes last: 0, 1 and 2 are in place
    // by then, and everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    int status = 0;
    // A signal may interrupt the wait, which is then repeated. Below, a child that exits with 3
    // gives 3 and one killed by a signal gives -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
