// Tests of the device's files and the command runner.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "system/command.h"
#include "system/files.h"
#include "testing/eventually.h"
#include "testing/temp_root.h"

using namespace webui;
using namespace std::chrono_literals;

TEST(Files, ReplaceKeepsModeAndLeavesNoTemporaryFile) {
    testing_support::TempRoot root;
    const std::string path = root.path("/etc/x.json");
    ASSERT_TRUE(replace_file(path, "first", 0600));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(replace_file(path, "second, longer", 0666));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(root.read("/etc/x.json"), "second, longer");
    EXPECT_FALSE(replace_file(root.path("/missing-dir/x"), "x", 0666));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(root.path("/etc")))
        entries += !e.is_directory();
    EXPECT_EQ(entries, 1);
}

TEST(Files, UnchangedContentIsNotWrittenAgain) {
    testing_support::TempRoot root;
    const std::string path = root.path("/etc/info.json");
    const auto inode = [&] {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
    };
    writeToFile(path, "{}");
    const ino_t first = inode();
    writeToFile(path, "{}");
    EXPECT_EQ(inode(), first) << "the same content is left in place";
    writeToFile(path, R"({"a":"b"})");
    EXPECT_NE(inode(), first);
    EXPECT_EQ(root.read("/etc/info.json"), "{\"a\":\"b\"}\n");
}

TEST(Command, RunsWithArgumentsAndReportsHowItEnded) {
    const CommandResult echo = run_command({"printf", "%s|", "a b", "$HOME", ";ls"});
    EXPECT_TRUE(echo.ok);
    EXPECT_EQ(echo.output, "a b|$HOME|;ls|");
    const CommandResult fails = run_command({"sh", "-c", "echo out; exit 3"});
    EXPECT_FALSE(fails.ok);
    EXPECT_EQ(fails.output, "out\n");
    EXPECT_EQ(fails.error, "exit status 3");
    const CommandResult missing = run_command({"no-such-command-here"});
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.error, testing::HasSubstr("cannot run no-such-command-here"));
    const CommandResult slow = run_command({"sleep", "30"}, 200ms);
    EXPECT_FALSE(slow.ok);
    EXPECT_THAT(slow.error, testing::HasSubstr("timed out"));
}

namespace {

// The processes whose command line is exactly argv; a zombie has none.
std::vector<std::string> processes_running(const std::vector<std::string>& argv) {
    std::string wanted;
    for (const std::string& a : argv) wanted += a + '\0';
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        if (cmdline == wanted) found.push_back(entry.path().filename());
    }
    return found;
}

}  // namespace

// A command that overruns goes with what it started: a unit's script whose
// child waits for good (here a sleep of its own) leaves nothing behind.
TEST(Command, OverrunEndsTheCommandWithEverythingItStarted) {
    // Seconds no other test process sleeps for: this test's process id as the fraction.
    const std::vector<std::string> child = {"sleep", "1000." + std::to_string(getpid())};
    const CommandResult r =
        run_command({"sh", "-c", "\"$@\" & wait", "sh", child[0], child[1]}, 1s);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, testing::HasSubstr("timed out"));
    std::vector<std::string> left;
    EXPECT_TRUE(testing_support::eventually(
        [&] {
            left = processes_running(child);
            return left.empty();
        },
        30s))
        << "still running: " << testing::PrintToString(left);
}

TEST(Command, OutputIsBoundedAndACommandPrintingMoreIsKilled) {
    const std::string limit = std::to_string(kCommandOutputLimit);
    const CommandResult at_limit = run_command({"head", "-c", limit, "/dev/zero"});
    EXPECT_TRUE(at_limit.ok) << at_limit.error;
    EXPECT_EQ(at_limit.output.size(), kCommandOutputLimit);
    const std::string past = std::to_string(kCommandOutputLimit + 1);
    // Endless output ends well before the time limit.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"head", "-c", past, "/dev/zero"},
          std::vector<std::string>{"yes"}}) {
        const CommandResult r = run_command(argv, 30s);
        EXPECT_FALSE(r.ok) << argv[0];
        EXPECT_EQ(r.error, "output longer than " + limit + " bytes") << argv[0];
        EXPECT_LE(r.output.size(), kCommandOutputLimit) << argv[0];
    }
}

TEST(Command, SleepsUntilTheCommandEnds) {
    // The caller blocks until the command's end wakes it: a runner that polls
    // on a timer switches away more often the longer a command runs. What a
    // run costs whatever its length (starting the waiter thread, the
    // sanitizers' own locks) is the same for a short and a long command.
    const auto switches_while_running = [](const char* seconds) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        EXPECT_TRUE(run_command({"sleep", seconds}).ok);
        getrusage(RUSAGE_THREAD, &after);
        return after.ru_nvcsw - before.ru_nvcsw;
    };
    const long short_run = switches_while_running("0.05");
    const long long_run = switches_while_running("1");
    EXPECT_LE(long_run - short_run, 3)
        << short_run << " switches for 0.05 s, " << long_run << " for 1 s";
}

TEST(Command, PassesOnNoDescriptorOfTheServer) {
    const int fd = open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 3);
    const CommandResult r = run_command({"ls", "/proc/self/fd"});
    close(fd);
    ASSERT_TRUE(r.ok);
    // 0, 1, 2 and the descriptor ls opens for the listing itself.
    std::istringstream in(r.output);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    EXPECT_LE(count, 4) << r.output;
}
