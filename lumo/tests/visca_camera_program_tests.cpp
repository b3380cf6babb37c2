#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "testing/child_process.h"
#include "visca_fixture.h"

namespace visca_test {
namespace {

using testing_support::ChildProcess;

// Waits until the file holds `text` in full.
bool wait_for_content(const testing_support::TempRoot& root, const char* path,
                      const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The child writes the file in its own time, hence the polling. The whole content is compared,
    // so one frame too many also ends in a timeout.
    while (root.read(path) != text) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The program a run or a whole-program test starts: the mode changes through
// its control file while the port stays open, and each frame is logged.
TEST(ViscaCameraProgram, ServesTheRootsPortSwitchingModeThroughItsControlFile) {
    testing_support::TempRoot root;
    ChildProcess camera(
        {testing_support::built_program("standins/camera/visca-camera"), "loopback"});
    ASSERT_TRUE(camera.wait_for("visca-camera: loopback on " + root.path("/dev/ttyPS1"), 10s))
        << camera.output();

    visca port("/dev/ttyPS1");
    ASSERT_TRUE(port.init_visca());
    EXPECT_TRUE(port.echo_chk());

    root.write("/var/camera/mode", "silent\n");
    ASSERT_TRUE(camera.wait_for("visca-camera: mode silent", 10s)) << camera.output();
    EXPECT_FALSE(port.echo_chk());
    // One frame per echo check: the silent camera logs the frame it leaves unanswered.
    EXPECT_TRUE(wait_for_content(root, "/var/camera/frames", "90 41 FF\n90 41 FF\n"))
        << root.read("/var/camera/frames");

    camera.signal(SIGINT);
    const std::optional<int> status = camera.wait_exit(10s);
    ASSERT_TRUE(status.has_value());
    // The child has to catch SIGINT and exit by itself; being killed by the signal would fail
    // WIFEXITED.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(root.exists("/dev/ttyPS1"));
}

TEST(ViscaCameraProgram, RefusesAnUnknownMode) {
    testing_support::TempRoot root;
    ChildProcess camera({testing_support::built_program("standins/camera/visca-camera"), "x"});
    const std::optional<int> status = camera.wait_exit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_NE(camera.output().find("long-reply"), std::string::npos);
}

}  // namespace
}  // namespace visca_test
