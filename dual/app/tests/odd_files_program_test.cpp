// The program with odd files where its settings, names and markers belong: a
// folder, FIFOs and a link to /dev/zero stop neither its loop nor its
// threads, and a folder at a capture marker takes no capture.

#include <sys/stat.h>

#include "dual_program.h"
#include "testing/odd_files.h"
#include "testing/program_output.h"

namespace dual_program {
namespace {

using testing_support::odd_kind;

TEST_F(DualProgram, OddFilesStopNeitherTheLoopNorTheSources) {
    Source main(root, "HOST (Main)", "1920x1080", "30/1");
    choose(&main, nullptr);
    testing_support::make_odd_file(odd_kind::folder, root, "/etc/quillon-dec2-settings.json", "");
    testing_support::make_odd_file(odd_kind::fifo, root, "/etc/quillon-audio-settings.json", "");
    testing_support::make_odd_file(odd_kind::fifo, root, "/etc/quillon-source2-name", "");
    testing_support::make_odd_file(odd_kind::link_to_dev_zero, root,
                                   "/etc/quillon-ndinet-rx-settings.json", "");
    start();
    ASSERT_TRUE(eventually([&] { return status_file(1)["src_name"] == main.name(); }))
        << app->output();
    ASSERT_TRUE(frames_flow(0));

    // A folder at the marker, while frames arrive: no capture, and it is gone.
    testing_support::make_odd_file(odd_kind::folder, root, "/tmp/quillon-dec1-cap", "1");
    EXPECT_TRUE(eventually([&] { return !root.exists("/tmp/quillon-dec1-cap"); }));
    // Passes go on: both status files are replaced again and again.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string status1 = root.path("/etc/quillon-dec1-status.json");
        const std::string status2 = root.path("/etc/quillon-dec2-status.json");
        struct stat before1 {
        }, before2{};
        ASSERT_EQ(stat(status1.c_str(), &before1), 0);
        ASSERT_EQ(stat(status2.c_str(), &before2), 0);
        EXPECT_TRUE(eventually([&] {
            struct stat now1 {
            }, now2{};
            return stat(status1.c_str(), &now1) == 0 && stat(status2.c_str(), &now2) == 0 &&
                   now1.st_ino != before1.st_ino && now2.st_ino != before2.st_ino;
        })) << app->output();
    }
    EXPECT_FALSE(root.exists("/etc/dec1_captured_frame.encoded"));
    const std::string out = app->output();
    EXPECT_EQ(out.find("Capture enable request came"), std::string::npos);
    // Each odd file reported once, however many passes read it.
    EXPECT_EQ(testing_support::occurrences(
                  out, root.path("/etc/quillon-dec2-settings.json") + " not read: it is a folder."),
              1u)
        << out;
    EXPECT_EQ(testing_support::occurrences(
                  out, root.path("/etc/quillon-audio-settings.json") + " not read: it is a FIFO."),
              1u)
        << out;
    EXPECT_EQ(testing_support::occurrences(
                  out, root.path("/etc/quillon-source2-name") + " not read: it is a FIFO."),
              1u)
        << out;
    app->signal(SIGINT);
    EXPECT_TRUE(app->wait_exit(60s));
}

}  // namespace
}  // namespace dual_program
