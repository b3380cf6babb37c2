/*
 * Runs the AV settings code against a simulated board and checks it in two ways: the ordered trace
 * of register writes shows the strobe sequence, and peeks show what the block holds afterwards.
 * Each test builds its own Board and maps the block through that board's descriptor. The input
 * test also captures standard output, since a change report exists only as printed text.
 */
#include "dual/hw/vd_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "board_fixture.h"

namespace {

using namespace board_test;

struct Write {
    uint32_t offset;
    uint64_t value;
    bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << std::hex << "+0x" << w.offset << "=0x" << w.value;
}

std::vector<Write> traced_writes() {
    std::vector<Write> writes;
    // Physical addresses inside the 64 KiB window become offsets, so a write to kAvSettings + 0x14
    // is listed as 0x14.
    for (const auto& entry : platform::sim::read_mem_trace())
        if (entry.phys >= kAvSettings && entry.phys < kAvSettings + 0x10000)
            writes.push_back({entry.phys - kAvSettings, entry.value});
    return writes;
}

TEST(StatusLeds, EachUpdateLatchesItsValuesWithOneStrobePulse) {
    Board board;
    vd_settings av;
    av.map_av_settings(board.mem_fd());
    av.set_ws1(32, 0, 0);
    av.set_ws2(0, 32, 0);
    av.set_ws2(1, 2, 3);

    const std::vector<Write> expected = {
        {0x14, 0}, {0x18, 32}, {0x1C, 0},  {0x20, 0}, {0x14, 0xFFFFFFFF}, {0x14, 0},  // LED 1
        {0x04, 0}, {0x08, 0},  {0x0C, 32}, {0x10, 0}, {0x04, 0xFFFFFFFF}, {0x04, 0},  // LED 2
        {0x04, 0}, {0x08, 1},  {0x0C, 2},  {0x10, 3}, {0x04, 0xFFFFFFFF}, {0x04, 0},
    };
    EXPECT_EQ(traced_writes(), expected);
    EXPECT_EQ((board.peek<std::array<uint32_t, 4>>(kAvSettings + 0x14)),
              (std::array<uint32_t, 4>{0, 32, 0, 0}));
    EXPECT_EQ((board.peek<std::array<uint32_t, 4>>(kAvSettings + 0x04)),
              (std::array<uint32_t, 4>{0, 1, 2, 3}));
}

TEST(StatusLeds, NothingIsWrittenBeforeTheBlockIsMapped) {
    Board board;
    vd_settings av;
    av.set_ws1(32, 0, 0);
    av.set_clock_reset(true);
    // Mapping and unmapping must add no traced write of their own, and set_ws2 then meets a null
    // pointer again.
    av.map_av_settings(board.mem_fd());
    av.unmap_av_settings();
    av.set_ws2(32, 0, 0);
    EXPECT_TRUE(traced_writes().empty());
    EXPECT_EQ((board.peek<std::array<uint32_t, 10>>(kAvSettings)), (std::array<uint32_t, 10>{}));
}

TEST(HdmiInputs, ChecksSelectTheInputAndReportOnlyChanges) {
    Board board;
    vd_settings av;
    av.map_av_settings(board.mem_fd());
    av.hdmi2_format = 5;
    testing::internal::CaptureStdout();
    av.check_hdmi_2_input();
    av.check_hdmi_2_input();
    EXPECT_EQ(board.peek<uint32_t>(kAvSettings), 0u);
    // Format and colour of input 1 are still 0, equal to their reported copies, so this call
    // selects the input without printing.
    av.check_hdmi_1_input();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HDMI 2 VIDEO FORMAT CHANGED TO 5\n");
    EXPECT_EQ(board.peek<uint32_t>(kAvSettings), 1u);
}

}  // namespace
