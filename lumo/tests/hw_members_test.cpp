// Board-control members of the 4K output that the program's own path does not
// reach: whole-file save and load, the register helpers on a given descriptor,
// the logic reset and the colour space on their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board_fixture.h"
#include "lumo/src/hw/lt8618.h"
#include "platform/i2c_bus.h"
#include "uhd_board_map.h"

namespace {

using namespace board_test;

using lumo_test::kLedPwm;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Members {
    Board board;
    lt8618 tx{kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1"};
};

TEST(BoardFiles, SaveReplacesTheWholeFileAndLoadReadsUpToTheBuffer) {
    Members m;
    const std::string path = m.board.root().path("/tmp/saved");
    m.board.root().write("/tmp/saved", "a much longer earlier content");
    m.tx.saveFile(path.c_str(), "0123456789", 10);
    EXPECT_EQ(contents(path), "0123456789");

    char buf[16] = {};
    EXPECT_EQ(m.tx.loadFile(path.c_str(), buf, 4), 4u);
    EXPECT_EQ(std::string(buf), "0123");
    EXPECT_EQ(m.tx.loadFile(path.c_str(), buf, sizeof buf), 10u);
    EXPECT_EQ(m.tx.loadFile(m.board.root().path("/tmp/missing").c_str(), buf, sizeof buf), 0u);
}

// What sits in a file's place and is no file (a FIFO, a folder, a link, a
// device): nothing is read or written, and nothing waits (a FIFO without a
// peer would hold a blocking open).
TEST(BoardFiles, NothingButARegularFileIsReadOrWritten) {
    Members m;
    const std::string fifo = m.board.root().path("/tmp/fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string dir = m.board.root().path("/tmp/dir");
    std::filesystem::create_directory(dir);
    const std::string victim = m.board.root().path("/etc/victim");
    m.board.root().write("/etc/victim", "kept");
    const std::string link = m.board.root().path("/tmp/link");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    char buf[8] = {};
    for (const std::string& path : {fifo, dir, link, std::string("/dev/zero")}) {
        EXPECT_EQ(m.tx.loadFile(path.c_str(), buf, sizeof buf), 0u) << path;
        m.tx.saveFile(path.c_str(), "xy", 2);
    }
    EXPECT_EQ(contents(victim), "kept");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The descriptor forms on the clock synthesiser's flat registers; file_fd of
// the object is left as it was.
TEST(RegisterHelpers, ReadAndMaskedWriteOnTheGivenDescriptor) {
    Members m;
    m.board.root().write("/dev/i2c-sim/bus1-0x6a.regs", "22 a5\n");
    const int fd = platform::i2c_open("/dev/i2c-1");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(m.tx.set_i2c_register_withMask(fd, kClockSynth, 0x22, 0x3C, 0xF0), 0);
    unsigned char byte = 0;
    EXPECT_EQ(m.tx.read_i2c_register_reorder(fd, kClockSynth, 0x22, &byte), 0);
    EXPECT_EQ(byte, 0x35);  // high half from 3C, low half kept from A5
    EXPECT_EQ(m.tx.file_fd, -1);

    // A failed read writes nothing and leaves the byte; a failed write still
    // counts as done.
    m.board.control("fail 1 0x6a 22 read\nfail 1 0x6a 23 write\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.tx.read_i2c_register_reorder(fd, kClockSynth, 0x22, &byte), -1);
    EXPECT_EQ(byte, 0x35);
    EXPECT_EQ(m.tx.set_i2c_register_withMask(fd, kClockSynth, 0x22, 0xFF, 0xFF), -1);
    EXPECT_EQ(m.tx.set_i2c_register_withMask(fd, kClockSynth, 0x23, 0xFF, 0xFF), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "read_i2c_register addr 6a reg 22\nread_i2c_register addr 6a reg 22\n"
              "set_i2c_register addr 6a reg 23");
    platform::i2c_close(fd);
    EXPECT_EQ(m.board.writes_to(kClockSynth, "22"), std::vector<uint8_t>{0x35});
}

// A fresh output: RGB, and every configuration and state flag cleared.
TEST(TransmitterMembers, StartWithTheirFlagsCleared) {
    const lt8618 tx{kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1"};
    EXPECT_TRUE(tx.out_rgb);
    EXPECT_STREQ(tx.i2c_file, "/dev/i2c-1");
    const struct {
        const char* name;
        bool value;
    } flags[] = {{"clock_config", tx.clock_config},   {"m_rate_config", tx.m_rate_config},
                 {"f_rate_config", tx.f_rate_config}, {"v_rate_config", tx.v_rate_config},
                 {"init_cong", tx.init_cong},         {"video_format_inter", tx.video_format_inter},
                 {"flag_Ver_u3", tx.flag_Ver_u3}};
    for (const auto& flag : flags) EXPECT_FALSE(flag.value) << flag.name;
}

TEST(TransmitterMembers, LogicResetAndColourSpaceOnTheCallsDescriptor) {
    Members m;
    m.tx.file_fd = platform::i2c_open("/dev/i2c-1");
    ASSERT_GE(m.tx.file_fd, 0);
    testing::internal::CaptureStdout();
    m.tx.LT8618SXB_RST_PD_Init();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "register bank MIPI Rx logic\nReset TTL video process\n");
    EXPECT_EQ(m.board.writes_to(kTransmitter1, "80:11"), std::vector<uint8_t>{0x00});
    EXPECT_EQ(m.board.writes_to(kTransmitter1, "80:13"), (std::vector<uint8_t>{0xF1, 0xF9}));

    m.tx.out_rgb = false;
    m.tx.LT8618SXB_CSC_setting();
    m.tx.out_rgb = true;
    m.tx.LT8618SXB_CSC_setting();
    EXPECT_EQ(m.board.writes_to(kTransmitter1, "82:b9"), (std::vector<uint8_t>{0x00, 0x18}));
    platform::i2c_close(m.tx.file_fd);
}

// The colour space of the settings file reaches the conversion and the AVI
// infoframe of the programme.
TEST(TransmitterMembers, YcbcrOutputFromTheSettingsFile) {
    Members m;
    m.board.root().write("/etc/quillon-vd-hdmi1-settings.json",
                         R"({"a":"50","b":"75","c":"x","d":"x","e":"1","f":"yuv"})");
    m.tx.init_lt8618_config(m.board.mem_fd());
    EXPECT_TRUE(m.tx.lt8618_config(5, false, false));
    EXPECT_EQ(m.board.tx_reg(kTransmitter1, "82:b9"), 0x00);
    EXPECT_EQ(m.board.tx_reg(kTransmitter1, "84:44"), 0x30);
    EXPECT_EQ(m.board.tx_reg(kTransmitter1, "84:43"), 0xF3);
    m.tx.deinit_lt8618_config();
}

}  // namespace
