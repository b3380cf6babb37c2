// The 4K program with odd files where its clock marker, settings, failover
// name and capture marker belong: start-up does not hang at the clock marker,
// the loop goes on, and a folder at the capture marker takes no capture.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "camera/camera_model.h"
#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/fifo_reader.h"
#include "testing/odd_files.h"
#include "testing/program_output.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::odd_kind;

TEST(UhdAppOddFiles, StopNeitherStartUpNorTheLoop) {
    testing_support::TempRoot root;
    std::filesystem::copy_file(std::string(QUILLON_SPLASH_DIR) + "/still.encoded",
                               root.path("/etc/still.encoded"));
    using testing_support::make_odd_file;
    make_odd_file(odd_kind::fifo, root, "/tmp/ql_start_test", "");
    make_odd_file(odd_kind::fifo, root, "/etc/quillon-vd-hdmi1-settings.json", "");
    make_odd_file(odd_kind::fifo, root, "/etc/quillon-fo-source-name", "");
    make_odd_file(odd_kind::link_to_dev_zero, root, "/etc/quillon-ndinet-rx-settings.json", "");
    serial_model::CameraModel plug(serial_model::CameraMode::loopback);
    testing_support::FifoReader dashboard(root.path("/tmp/quillon-dashboard-pipe"));
    testing_support::ChildProcess app({testing_support::built_program("lumo/lumo_4k_dec_app")});
    // The clock is set up (no marker) and the loop starts decoding.
    ASSERT_TRUE(app.wait_for("IDT 6965 config start\n", 60s)) << app.output();
    ASSERT_TRUE(app.wait_for("start_decode\n", 60s)) << app.output();

    make_odd_file(odd_kind::folder, root, "/tmp/quillon-dec-cap", "1");
    EXPECT_TRUE(
        testing_support::eventually([&] { return !root.exists("/tmp/quillon-dec-cap"); }, 30s));
    // Two more passes, each with its status file.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string before = std::to_string(
            std::filesystem::last_write_time(root.path("/etc/quillon-dec-src1-status.json"))
                .time_since_epoch()
                .count());
        EXPECT_TRUE(testing_support::eventually(
            [&] {
                return std::to_string(std::filesystem::last_write_time(
                                          root.path("/etc/quillon-dec-src1-status.json"))
                                          .time_since_epoch()
                                          .count()) != before;
            },
            30s));
    }
    const std::string out = app.output();
    EXPECT_EQ(out.find("Capture enable request came"), std::string::npos);
    EXPECT_EQ(testing_support::occurrences(out, root.path("/etc/quillon-vd-hdmi1-settings.json") +
                                                    " not read: it is a FIFO."),
              1u)
        << out;
    EXPECT_EQ(testing_support::occurrences(
                  out, root.path("/etc/quillon-fo-source-name") + " not read: it is a FIFO."),
              1u)
        << out;
    app.signal(SIGINT);
    testing_support::expect_clean_exit(app, 60s);
}

}  // namespace
