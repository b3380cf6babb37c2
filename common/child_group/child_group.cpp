/*
 * Starts a command through posix_spawnp as the leader of a new process group and kills that group
 * on request. start describes the child's descriptors, signal state and group beforehand, and the
 * spawn applies them before the command runs. The id it hands back is the one end negates to reach
 * the whole group.
 */
#include "child_group/child_group.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace child_group {

int start(const std::vector<std::string>& argv, int output_fd, error_output errors, pid_t& pid) {
    pid = -1;
    if (argv.empty()) return EINVAL;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    if (errors == error_output::discarded)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so output_fd is already copied to 1 when its
    // original number is closed here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Whatever the caller's threads changed, the command starts with default
    // signal handling and an empty mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid = -1;
    return rc;
}

void end(pid_t leader) {
    // A failed start leaves -1, which negated would signal process 1, and 0 would signal the
    // caller's own group.
    if (leader > 0) kill(-leader, SIGKILL);
}

}  // namespace child_group
