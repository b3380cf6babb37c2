// Runs vandor-decode-app as a process on a root of its own and checks its
// start-up and orderly stop from what it prints.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/program_output.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::expect_clean_exit;
using testing_support::expect_in_order;

// Failure bounds only. Start-up and the stop run in a few seconds on their
// own; most of that is work (the splash text's register writes among it) that
// a loaded machine under the sanitizers stretches many times over.
constexpr auto kWait = 120s;

class DecodeApp : public ::testing::Test {
  protected:
    std::unique_ptr<ChildProcess> start() {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{testing_support::built_program("dual/app/vandor-decode-app")},
            std::map<std::string, std::string>{
                {"PATH", std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")}});
    }

    testing_support::TempRoot root;
};

// A process id no process has: above the largest the kernel hands out.
constexpr const char* kDeadPid = "4194305";

// What a run killed halfway through replacing a status file left behind is
// gone before the library starts; a temporary of a process that runs stays.
TEST_F(DecodeApp, StopsInOrderBeforeDecodingStarted) {
    const std::string stale[] = {
        std::string("/etc/quillon-dec1-status.json.new-") + kDeadPid + "-2718281828-0",
        std::string("/etc/dec2_captured_frame.encoded.new-") + kDeadPid + "-3"};
    for (const std::string& path : stale) root.write(path, "half");
    const std::string running =
        "/etc/quillon-dec2-status.json.new-" + std::to_string(getpid()) + "-1";
    root.write(running, "in progress");
    auto app = start();
    ASSERT_TRUE(app->wait_for("init ndi\n", kWait)) << app->output();
    for (const std::string& path : stale) EXPECT_FALSE(root.exists(path)) << path;
    EXPECT_TRUE(root.exists(running));
    app->signal(SIGINT);
    // The start-up goes on to its end before the program looks at the flag.
    expect_clean_exit(*app, kWait);
    const std::string out = app->output();
    expect_in_order(out,
                    {"main tid is ", "\nStart Vandor Decode app\n", "init ndi\n",
                     "unmap_NdiReceiver_mem\n", "NDIlib_destroy()\n", "Stop Vandor Decode app\n"});
    EXPECT_EQ(out.find("because of user termination"), std::string::npos) << out;
}

TEST_F(DecodeApp, StopsBothDecodersOnSigint) {
    auto app = start();
    const auto first = app->wait_for("start_decode\n", kWait);
    ASSERT_TRUE(first) << app->output();
    ASSERT_TRUE(app->wait_for("start_decode\n", kWait, *first)) << app->output();
    app->signal(SIGINT);
    expect_clean_exit(*app, kWait);
    expect_in_order(app->output(),
                    {"start_decode\n", "start_decode\n",
                     "stop_decode because of user termination\n", "Stop Decode\n",
                     "disconnect_to_all_ndi_recv\n", "stop_decode 2 because of user termination\n",
                     "unmap_NdiReceiver_mem\n", "NDIlib_destroy()\n", "Stop Vandor Decode app\n"});
}

}  // namespace
