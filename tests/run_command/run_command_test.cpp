// The run commands run whole, on this build's programs (QUILLON_RUN_BUILD).
// Each runs in a network namespace of its own, so that its fixed ports meet
// neither a running system nor another test, in a process group of its own,
// as a terminal's Ctrl-C sees it, and from a top made of links to the tree's
// folders, so that its root is the test's own. The namespace needs root; the
// tests skip where it cannot be made.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/physmem_sim.h"
#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/scoped_env.h"
#include "testing/temp_root.h"
#include "testing/text_cells.h"
#include "text_memory/text_memory.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ChildProcess;

// Generous for a start on a slow machine under load: the sources make their
// clips (the 3840x2160 one with ffmpeg), the sanitizer-built programs start slowly.
constexpr auto kReadyTimeout = 240s;
// The scripts' stop gives the programs 20 s before it kills them.
constexpr auto kExitTimeout = 90s;
// The last line of both scripts' ready message.
const std::string kReady = "Press Ctrl-C to stop";

bool network_namespace_available() {
    ChildProcess probe({"/usr/bin/unshare", "-n", "true"});
    const auto status = probe.wait_exit(30s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// A process whose parent is `parent` and whose name is `name`; 0 when there
// is none.
pid_t child_named(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ..."; the name may hold blanks and brackets.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!network_namespace_available())
            GTEST_SKIP() << "no network namespace here (needs root)";
        for (const char* folder : {"scripts", "cmd", "standins"})
            fs::create_directory_symlink(fs::path(QUILLON_SOURCE_DIR) / folder,
                                         fs::path(top_.dir()) / folder);
    }

    void TearDown() override {
        // A failed case leaves nothing running: the script and its programs
        // are the group.
        if (group_ > 0) kill(-group_, SIGKILL);
    }

    // Starts the script and waits for its ready message; returns where the
    // output after it starts.
    size_t start(const std::string& script) {
        const std::string path = top_.dir() + "/scripts/" + script;
        run_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/unshare", "-n", "/bin/sh", "-c",
                                     "ip link set lo up && exec setsid bash \"$0\"", path},
            std::map<std::string, std::string>{{"QUILLON_RUN_BUILD", QUILLON_BINARY_DIR}});
        const auto ready = run_->wait_for(kReady, kReadyTimeout);
        EXPECT_TRUE(ready) << run_->output();
        if (!ready) return 0;
        // setsid made the script the leader of a group of its own (it forks
        // only for a process that leads one already).
        group_ = getpgid(run_->pid());
        EXPECT_EQ(group_, run_->pid());
        return *ready;
    }

    std::string root(const std::string& script) const {
        return top_.dir() + (script == "run.sh" ? "/run-root" : "/run-4k-root");
    }

    // Waits for the script's end; its exit status, or -1 when it did not
    // exit by itself.
    int exit_status() {
        const auto status = run_->wait_exit(kExitTimeout);
        if (!status || !WIFEXITED(*status)) return -1;
        return WEXITSTATUS(*status);
    }

    // Whether every program of the run has ended with the script.
    bool nothing_left_running() const {
        return testing_support::eventually([&] { return kill(-group_, 0) != 0 && errno == ESRCH; },
                                           30s, 100ms);
    }

    testing_support::TempRoot top_;
    std::unique_ptr<ChildProcess> run_;
    pid_t group_ = 0;
};

// Whether decoder 1's on-screen text comes to show the run's firmware version
// and host name (and no address: the namespace has no eth0), following the
// register write trace of `root` as the decoder draws.
bool shows_firmware_and_host_name(const std::string& root) {
    testing_support::ScopedEnv in_root("QUILLON_ROOT", root);
    const testing_support::TextWords expected =
        testing_support::expected_text_words("1.0.0-host\n", "quillon-decoder\n", "");
    text_memory::TextMemory memory(0x43CB0000);
    uint64_t offset = 0;
    return testing_support::eventually(
        [&] {
            for (const auto& write : platform::sim::read_mem_trace_from(offset))
                memory.apply(write);
            return memory.words() == expected;
        },
        120s, 500ms);
}

struct UserStop {
    const char* name;
    const char* script;
    bool to_group;  // Ctrl-C: SIGINT to the whole group; else the signal to the script alone
    int signal;
};

void PrintTo(const UserStop& stop, std::ostream* out) { *out << stop.name; }

class UserStops : public RunCommand, public ::testing::WithParamInterface<UserStop> {};

TEST_P(UserStops, StopQuietlyWithStatusZeroAndLeaveNothingRunning) {
    const UserStop stop = GetParam();
    const size_t after_ready = start(stop.script);
    ASSERT_GT(after_ready, 0u);
    // The decoder's text shows what the run wrote for it.
    EXPECT_TRUE(shows_firmware_and_host_name(root(stop.script)));

    if (stop.to_group)
        kill(-group_, stop.signal);
    else
        run_->signal(stop.signal);
    EXPECT_EQ(exit_status(), 0) << run_->output();
    const std::string said = run_->output(after_ready);
    EXPECT_EQ(said.find("ended"), std::string::npos) << said;
    EXPECT_EQ(said.find("stopping the other programs"), std::string::npos) << said;
    EXPECT_TRUE(nothing_left_running());
    EXPECT_FALSE(fs::exists(root(stop.script) + "/run.pid"));
}

INSTANTIATE_TEST_SUITE_P(Runs, UserStops,
                         ::testing::Values(UserStop{"CtrlC", "run.sh", true, SIGINT},
                                           UserStop{"CtrlC4k", "run-4k.sh", true, SIGINT},
                                           UserStop{"SigtermToScript", "run.sh", false, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommand, AProgramThatEndsOnItsOwnIsNamedAndStopsTheRun) {
    const size_t after_ready = start("run.sh");
    ASSERT_GT(after_ready, 0u);
    const pid_t logic_model = child_named(run_->pid(), "logic-model");
    ASSERT_GT(logic_model, 0) << "no logic-model under the script";
    kill(logic_model, SIGKILL);

    EXPECT_EQ(exit_status(), 1) << run_->output();
    const std::string said = run_->output(after_ready);
    EXPECT_NE(said.find("logic-model ended by signal 9; its log: " + root("run.sh") +
                        "/var/log/logic-model.log"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("stopping the other programs"), std::string::npos) << said;
    EXPECT_TRUE(nothing_left_running());
    EXPECT_FALSE(fs::exists(root("run.sh") + "/run.pid"));
}

}  // namespace
