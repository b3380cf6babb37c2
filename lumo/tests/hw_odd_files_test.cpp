// The 4K board's readers of outside files (HDMI output settings, clock set-up
// marker) against folders, FIFOs, a link to /dev/zero, a 100 MB file and
// binary junk where their files belong.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "chips/i2c_sim.h"
#include "lumo/src/hw/lt8618.h"
#include "platform/physmem.h"
#include "testing/odd_files.h"
#include "testing/temp_root.h"
#include "uhd_board_map.h"

namespace {

using lumo_test::kLedPwm;
using lumo_test::kMarker;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;

// Start-up of the board, then one settings read: the screen-saver mode read
// and whether the clock synthesiser was programmed.
std::string board_started() {
    const int fd = platform::open_physical_memory();
    lt8618 tx(kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1");
    tx.init_lt8618_config(fd);
    bool glow = false;
    int mode = -1;
    tx.get_webUI(glow, mode);
    tx.deinit_lt8618_config();
    ::close(fd);
    const bool clock_programmed = !chips::i2c_sim::registers(1, 0x6A).empty();
    return "mode " + std::to_string(mode) + (clock_programmed ? ", clock programmed" : "");
}

TEST(BoardFiles, OddSettingsFilesNeitherStopNorSinkTheReader) {
    testing_support::expect_odd_files_handled({"hdmi_settings",
                                               "/etc/quillon-vd-hdmi1-settings.json",
                                               R"({"a":"50","b":"75","c":"ajoutseld",)"
                                               R"("d":"delfbd","e":"0","f":"yuv"})",
                                               board_started});
}

// Only a regular file of marker size marks the clock as set up: with anything
// else there the clock is programmed at start, without waiting, and the odd
// file replaced by a marker where it can be (a folder stays).
TEST(BoardFiles, OddClockMarkerIsNoMarker) {
    using namespace testing_support;
    for (const OddKind& odd : kOddKinds) {
        SCOPED_TRACE(odd.name);
        const TempRoot root;
        make_odd_file(odd.kind, root, kMarker, std::string(20, '\0'));
        const std::string started =
            read_in_time("clock marker", board_started, root.path(kMarker), odd.kind);
        const bool marker_counts = odd.kind == odd_kind::junk;
        EXPECT_EQ(started, marker_counts ? "mode 2" : "mode 2, clock programmed");
        if (odd.kind != odd_kind::folder && !marker_counts) {
            EXPECT_EQ(std::filesystem::file_size(root.path(kMarker)), 20u);
        }
    }
}

}  // namespace
