// The 4K board's EDID reader against the transmitter model's DDC master, for
// each size of sink EDID and for a sink or master that does not answer: what
// it reads, how far, what it prints, and that the master is handed back on
// every ending.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "lumo/src/hw/lt8618.h"
#include "platform/i2c_bus.h"
#include "uhd_board_map.h"

namespace {

using namespace board_test;

using lumo_test::kLedPwm;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;
constexpr const char* kNoAck = "\r\nread edid failed: no ack";
constexpr const char* kNotDone = "\r\nread edid failed: accs not done";

struct EdidCase {
    const char* name;
    std::size_t sink_bytes;  // 0: no sink on the port
    int extensions;          // byte 126
    const char* control;
    std::size_t first_segment_read, second_segment_read;  // bytes that arrive
    const char* ending;                                   // the message after the blocks
};

void PrintTo(const EdidCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> sink_edid(const EdidCase& c) {
    std::vector<uint8_t> edid(c.sink_bytes);
    for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<uint8_t>(i * 7 + 3);
    if (edid.size() > 126) edid[126] = static_cast<uint8_t>(0xFC | c.extensions);
    return edid;
}

// The lines the reader prints for the blocks it received.
std::string printed_blocks(const uint8_t* bytes, std::size_t count) {
    std::string text;
    char hex[8];
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 32 == 0) text += "\n";
        std::snprintf(hex, sizeof hex, "0x%x ", bytes[i]);
        text += hex;
    }
    return text;
}

class EdidReader : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidReader, ReadsAsFarAsTheSinkSaysAndHandsTheMasterBack) {
    const EdidCase& c = GetParam();
    Board board;
    board.control(c.control);
    const std::vector<uint8_t> edid = sink_edid(c);
    if (!edid.empty())
        board.root().write("/dev/i2c-sim/bus1-0x39.edid", std::string(edid.begin(), edid.end()));
    lt8618 tx(kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1");
    tx.file_fd = platform::i2c_open("/dev/i2c-1");
    ASSERT_GE(tx.file_fd, 0);
    testing::internal::CaptureStdout();
    tx.LT8918SXB_Read_EDID();
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    platform::i2c_close(tx.file_fd);

    std::vector<uint8_t> first(256), second(256);
    std::copy_n(edid.begin(), c.first_segment_read, first.begin());
    std::copy_n(edid.begin() + std::min<std::ptrdiff_t>(256, ssize(edid)), c.second_segment_read,
                second.begin());
    EXPECT_EQ(std::vector<uint8_t>(tx.Sink_EDID, tx.Sink_EDID + 256), first);
    EXPECT_EQ(std::vector<uint8_t>(tx.Sink_EDID2, tx.Sink_EDID2 + 256), second);
    EXPECT_EQ(printed, printed_blocks(tx.Sink_EDID, c.first_segment_read) +
                           printed_blocks(tx.Sink_EDID2, c.second_segment_read) + c.ending);

    // Set up once; every ending hands the master back.
    std::vector<std::pair<std::string, uint8_t>> writes;
    for (const auto& e : chips::i2c_sim::read_log(1))
        if (e.addr == kTransmitter1 && e.write && e.value) writes.emplace_back(e.key, *e.value);
    ASSERT_GE(writes.size(), 8u);
    EXPECT_EQ(std::vector(writes.begin(), writes.begin() + 6),
              (std::vector<std::pair<std::string, uint8_t>>{{"80:ff", 0x85},
                                                            {"85:03", 0xC9},
                                                            {"85:04", 0xA0},
                                                            {"85:05", 0x00},
                                                            {"85:06", 0x20},
                                                            {"85:14", 0x7F}}));
    EXPECT_EQ(std::vector(writes.end() - 2, writes.end()),
              (std::vector<std::pair<std::string, uint8_t>>{{"85:03", 0xC2}, {"85:07", 0x1F}}));
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, EdidReader,
    ::testing::Values(EdidCase{"no_sink", 0, 0, "", 0, 0, kNoAck},
                      EdidCase{"base_block_only", 128, 0, "", 128, 0, ""},
                      EdidCase{"one_extension", 256, 1, "", 256, 0, ""},
                      EdidCase{"two_extensions", 384, 2, "", 256, 128,
                               "\r\nread edid succeeded, checksum = 0xfc"},
                      EdidCase{"three_extensions", 512, 3, "", 256, 256,
                               "\r\nread edid succeeded, checksum = 0xfc"},
                      // The extension count promises more than the sink holds.
                      EdidCase{"extension_missing", 128, 1, "", 128, 0, kNoAck},
                      EdidCase{"second_segment_missing", 256, 2, "", 256, 0, kNoAck},
                      EdidCase{"master_never_done", 256, 1, "force 1 0x39 85:40 00\n", 0, 0,
                               kNotDone},
                      // A status that cannot be read counts as all ones: no acknowledge.
                      EdidCase{"status_unreadable", 256, 1, "fail 1 0x39 85:40 read\n", 0, 0,
                               "read_i2c_register addr 39 reg 40\n\r\nread edid failed: no ack"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
