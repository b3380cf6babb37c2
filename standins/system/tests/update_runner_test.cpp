// The host stand-ins for the update runner and the reboot request unit, run as
// programs against a root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_root.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;

namespace {

constexpr const char* kFifo = "/tmp/quillon-update-progress-pipe";

std::string runner() {
    return testing_support::built_program("standins/system/quillon-update-runner");
}

// Reads the progress FIFO, held open for reading (and writing, so it never
// reads an end) for the whole run: no message can find it without a reader.
// Messages are told apart at the braces; reading ends with the runner's last
// report or after a minute.
std::vector<std::string> read_messages(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Searches all the text so far, so a state that was cut in two by a read is still found.
    const auto ended = [&] {
        return text.find("\"state\":\"done\"") != std::string::npos ||
               text.find("\"state\":\"failed\"") != std::string::npos;
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        // The 100 ms limit brings the loop back to its deadline check even when nothing is
        // written.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> messages;
    for (std::size_t start = 0, end; start < text.size(); start = end) {
        // In {"a":1}{"b":2} the pair is found at 6, so the first message ends at 7, where the
        // second starts. This is enough here because the runner's texts hold no "}{" of their own.
        end = text.find("}{", start);
        end = end == std::string::npos ? text.size() : end + 1;
        messages.push_back(text.substr(start, end - start));
    }
    return messages;
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Must match the runner's digest step for step. The bytes are taken as unsigned, since a
    // negative char would change the high bits of h, and the product is meant to wrap at 64 bits.
    for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

struct RunnerRun {
    std::vector<std::string> messages;
    // The status as wait reports it, not the bare exit code; -1 when the runner did not end in
    // time.
    int status;
};

RunnerRun run_runner(testing_support::TempRoot& root) {
    const std::string fifo = root.path(kFifo);
    // The runner does not make the FIFO, and its report gives up at once when there is none, so it
    // must exist and be open before the runner starts.
    mkfifo(fifo.c_str(), 0600);
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Reads while the runner runs, so that its reports do not have to fit into the pipe together.
    auto reader = std::async(std::launch::async, read_messages, fd);
    ChildProcess p({runner(), "--step-ms", "0"}, {{"QUILLON_ROOT", root.dir()}});
    const std::optional<int> status = p.wait_exit(60s);
    // get waits for the reader to finish, so fd may be closed only after it. A runner that reports
    // no end keeps it here for the rest of the minute.
    RunnerRun run{reader.get(), status ? *status : -1};
    close(fd);
    return run;
}

}  // namespace

TEST(UpdateRunner, InstallsTheNamedPackageReportingEveryTenth) {
    testing_support::TempRoot root;
    std::string package(3'000'000, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern, so blocks read twice
    // or in the wrong order would change the digest.
    for (std::size_t i = 0; i < package.size(); ++i)
        package[i] = static_cast<char>(i * 7 + i / 251);
    root.write("/tmp/fw-1.2.bin", package);
    // The line end is required: without it the runner takes no package as named.
    root.write("/tmp/quillon-update-package", "/tmp/fw-1.2.bin\n");
    root.write("/tmp/quillon-update-lock", "");

    const RunnerRun run = run_runner(root);
    ASSERT_EQ(run.status, 0);
    // With full 1 MiB reads, the three reads reach tenths 3, 6 and 10. The runner reports each
    // tenth passed but stops at 9, which with the opening 0 and the closing 100 makes eleven
    // messages.
    ASSERT_EQ(run.messages.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(run.messages[i],
                  R"({"progress":)" + std::to_string(i * 10) +
                      R"(,"state":"installing","message":"Installing fw-1.2.bin"})");
    EXPECT_EQ(run.messages[10], R"({"progress":100,"state":"done","message":"Update installed."})");
    EXPECT_FALSE(root.exists("/tmp/quillon-update-lock"));
    // Sixteen hex digits and the closing zero.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(fnv1a(package)));
    const std::string record = root.read("/var/update/installed");
    // The search starts at the space after the time, which differs from run to run.
    EXPECT_NE(record.find(" /tmp/fw-1.2.bin 3000000 " + std::string(digest) + "\n"),
              std::string::npos)
        << record;
}

TEST(UpdateRunner, ReportsAFailureAndStillRemovesTheLock) {
    const struct {
        const char* path_file;  // nullptr: none
        const char* why;
    } cases[] = {
        {nullptr, "no package named"},
        {"/tmp/missing.bin\n", "cannot open the package /tmp/missing.bin"},
        {"/tmp/no-line-end.bin", "no package named"},
    };
    for (const auto& c : cases) {
        testing_support::TempRoot root;
        if (c.path_file) root.write("/tmp/quillon-update-package", c.path_file);
        // This package does exist, so the third case fails only because its path file has no line
        // end.
        root.write("/tmp/no-line-end.bin", "x");
        root.write("/tmp/quillon-update-lock", "");
        const RunnerRun run = run_runner(root);
        EXPECT_NE(run.status, 0);
        // The runner fails before its first "installing" report, so the failure is the only
        // message.
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0], R"({"progress":0,"state":"failed","message":"Update failed: )" +
                                       std::string(c.why) + "\"}");
        // The lock must go after a failure too, while nothing may be recorded as installed.
        EXPECT_FALSE(root.exists("/tmp/quillon-update-lock"));
        EXPECT_FALSE(root.exists("/var/update/installed"));
    }
}

TEST(RebootRequestUnit, RecordsEveryStart) {
    testing_support::TempRoot root;
    const std::string unit =
        std::string(QUILLON_SOURCE_DIR) + "/standins/system/reboot-request-unit";
    for (const char* verb : {"start", "stop", "start"}) {
        ChildProcess p({unit, verb, "QuillonRebootRequest"}, {{"QUILLON_ROOT", root.dir()}});
        // A stop must succeed as well, though it leaves no record.
        EXPECT_EQ(p.wait_exit(30s), 0);
    }
    const std::string requests = root.read("/var/reboot/requests");
    // Two starts and one stop give two lines, so the second start has to append and not overwrite.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 2);
    EXPECT_NE(requests.find(" reboot requested\n"), std::string::npos);
}
