// The codec driver in the process, against the codec model: the configuration
// table, the bus binding table, the page-aware register layer and the field
// helpers, seen through the model's register state and bus log.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "aic3104/audio.h"
#include "aic3104/i2c.h"
#include "aic3104/tlv320aic3104.h"
#include "chips/i2c_sim.h"
#include "codec_log.h"
#include "testing/temp_root.h"

namespace {

using tools_test::kBus;
using tools_test::kCodec;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// F_GETFD fails with EBADF on a closed descriptor and changes nothing on an open one. The check
// goes by number only, so a closed descriptor whose number has been reused counts as open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The page goes above the low eight bits: page 1 with register 0x05 gives 0x0105.
aic3x_reg on_page(aic3x_page page, uint8_t reg) { return static_cast<aic3x_reg>(page << 8 | reg); }

class CodecDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        // A successful bind prints a registration line, so standard output is captured to keep it
        // out of the test's own output. The capture ends before the assertion below.
        fd_ = i2c_init(kCodec);
        ::testing::internal::GetCapturedStdout();
        ASSERT_GE(fd_, 0);
    }
    // Replaces the model's control file. The text is a command ending in a newline, such as
    // "absent 0" or "fail 0 0x18 00:2a read".
    void control(const std::string& text) { root_.write("/dev/i2c-sim/control", text); }
    // Starts the codec with the given register bytes, on page 0.
    void codec_state(const std::string& lines) {
        // Page 0 has to agree with the page dev_ starts on. Each line is a "page:register value"
        // pair in hex, ending in a newline.
        root_.write("/dev/i2c-sim/bus0-0x18.regs", "page 0\n" + lines);
    }
    std::map<std::string, uint8_t> registers() const {
        return chips::i2c_sim::registers(kBus, kCodec);
    }

    testing_support::TempRoot root_;
    int fd_ = -1;
    // Starts out believing the codec is on page 0, so a first access to a page 0 register logs no
    // page selection.
    aic3x_dev dev_{aud_cfg_lookup(0), AIC3X_P0};
};

TEST(CodecConfiguration, OneDeviceAtTheCodecAddress) {
    const aic3x_cfg* cfg = aud_cfg_lookup(0);
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->sl_addr, 0x18);
    EXPECT_EQ(cfg->i2c_write, &i2c_write_reg);
    EXPECT_EQ(cfg->i2c_read, &i2c_read_reg);
    // An index past either end of the table gives a null pointer.
    EXPECT_EQ(aud_cfg_lookup(1), nullptr);
    EXPECT_EQ(aud_cfg_lookup(-1), nullptr);
}

TEST_F(CodecDriver, BindingAnAddressAgainTakesItsEntryOverAndClosesTheOldDescriptor) {
    // The binding table outlives a single test, so the count is compared with its value here, not
    // with a fixed number. SetUp has already bound this address.
    const int entries = i2c_ndevs;
    ::testing::internal::CaptureStdout();
    const int again = i2c_init(kCodec);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    ASSERT_GE(again, 0);
    EXPECT_EQ(i2c_ndevs, entries);
    // This holds only if the new descriptor is opened before the old one is closed. In the other
    // order the new one could get the same number, and the old one would still look open.
    EXPECT_FALSE(is_open(fd_));
    EXPECT_EQ(printed, "[I2C]: New I2C device registered " + std::to_string(again) + " - 0x18\n");
    // Accesses use the new descriptor.
    uint8_t value = 0x5A;
    EXPECT_EQ(i2c_write_reg(kCodec, 0x2A, &value), 0);
    EXPECT_EQ(registers().at("00:2a"), 0x5A);
}

TEST_F(CodecDriver, AFullTableRefusesANewAddressBeforeOpeningAnything) {
    ::testing::internal::CaptureStdout();
    // Fills whatever entries are left, from addresses well away from the codec's. The table stays
    // full for later tests in the same process, whose SetUp still works because the codec's
    // address already has an entry.
    for (uint8_t addr = 0x40; i2c_ndevs < I2C_NDEVS; ++addr) ASSERT_GE(i2c_init(addr), 0);
    const int fd_probe = ::open("/dev/null", O_RDONLY);
    ::close(fd_probe);

    // Cleared first, so that ENOSPC can only come from the refused call.
    errno = 0;
    EXPECT_EQ(i2c_init(0x7F), -1);
    EXPECT_EQ(errno, ENOSPC);
    // A bound address can still be bound again.
    EXPECT_GE(i2c_init(kCodec), 0);
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(i2c_ndevs, I2C_NDEVS);
    const int next = ::open("/dev/null", O_RDONLY);
    EXPECT_LE(next, fd_probe + 1);  // the refused binding left nothing open
    ::close(next);
}

TEST_F(CodecDriver, AFailedBindClosesItsDescriptorAndRecordsNothing) {
    const int entries = i2c_ndevs;
    ::testing::internal::CaptureStdout();
    // open() returns the lowest free number, so opening and closing a file here tells which one
    // the next open gets.
    const int probe = ::open("/dev/null", O_RDONLY);  // the descriptor the bus will get
    ::close(probe);

    EXPECT_EQ(i2c_init(0x80), -1);  // not a 7-bit address: the bind fails

    EXPECT_FALSE(is_open(probe));
    // The registration line belongs to a successful bind only.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(i2c_ndevs, entries);
}

TEST_F(CodecDriver, AnOpenFailureKeepsTheBindingThereWas) {
    const int entries = i2c_ndevs;
    // Makes bus 0 impossible to open, so the call fails before there is a new descriptor to
    // replace the old one.
    control("absent 0\n");
    errno = 0;
    EXPECT_EQ(i2c_init(kCodec), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(i2c_ndevs, entries);
    EXPECT_TRUE(is_open(fd_));
}

TEST_F(CodecDriver, AnAddressIsMatchedOnItsLowEightBits) {
    uint8_t value = 0x33;
    // 0x118 & 0xFF is 0x18, the address SetUp bound.
    EXPECT_EQ(i2c_write_reg(0x118, 0x2A, &value), 0);
    uint8_t back = 0;
    EXPECT_EQ(i2c_read_reg(0x118, 0x2A, &back), 0);
    EXPECT_EQ(back, 0x33);
}

TEST_F(CodecDriver, AnUnboundAddressIsReportedWithoutTouchingTheBus) {
    uint8_t value = 0x11;
    ::testing::internal::CaptureStderr();
    // No test here binds 0x1A; the one that fills the table starts at 0x40.
    EXPECT_EQ(i2c_write_reg(0x1A, 0x2A, &value), -1);
    EXPECT_EQ(i2c_read_reg(0x1A, 0x2A, &value), -1);
    EXPECT_EQ(i2c_write_block(0x1A, 0x2A, 1, &value), -1);
    EXPECT_EQ(i2c_read_block(0x1A, 0x2A, 1, &value), -1);
    const std::string reported = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(value, 0x11);
    EXPECT_THAT(reported, HasSubstr("Failed to acquire bus access and/or talk to slave: "));
    EXPECT_TRUE(tools_test::codec_transactions().empty());
}

TEST_F(CodecDriver, ARegisterReadFailureLeavesTheByteAndReturnsTheBusResult) {
    control("fail 0 0x18 00:2a read\n");
    uint8_t value = 0x77;
    // The bus error is passed on as a negative errno value, unlike the plain -1 for an unbound
    // address.
    EXPECT_EQ(i2c_read_reg(kCodec, 0x2A, &value), -EIO);
    EXPECT_EQ(value, 0x77);
}

TEST_F(CodecDriver, BlockTransfersCarryAtMost32DataBytes) {
    uint8_t forty[40];
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_EQ(i2c_write_block(kCodec, 0x30, 40, forty), 0);

    const auto log = tools_test::codec_transactions();
    // One count byte and 32 data bytes. The last eight of the forty, 0xa0 to 0xa7, are dropped
    // although the call returns 0.
    ASSERT_EQ(log.size(), 33u);
    EXPECT_EQ(log.front(), "W 00:30 20 ok");  // the count byte
    // Data byte i goes to register 0x31 + i, so the last, i = 31, puts 0x80 + 31 = 0x9f in 0x50.
    EXPECT_EQ(log.back(), "W 00:50 9f ok");

    uint8_t back[4] = {};
    // Starts at 0x31 because 0x30 holds the count byte.
    EXPECT_EQ(i2c_read_block(kCodec, 0x31, 4, back), 0);
    EXPECT_THAT(back, ElementsAre(0x80, 0x81, 0x82, 0x83));
}

TEST_F(CodecDriver, AnotherPageIsSelectedBeforeTheAccessAndPageZeroAgainAfter) {
    EXPECT_EQ(aic3x_write_reg(&dev_, on_page(AIC3X_P1, 0x05), 0x12), 0);
    // The codec is left on page 1 after the access. The switch back happens only when the next
    // access needs page 0, and is logged as 01:00 because the page register is reached through the
    // current page.
    EXPECT_EQ(dev_.curr_page, AIC3X_P1);
    EXPECT_EQ(aic3x_write_reg(&dev_, AIC3X_P0_LDAC_VOL, 0x34), 0);
    EXPECT_EQ(dev_.curr_page, AIC3X_P0);

    EXPECT_THAT(tools_test::codec_transactions(),
                ElementsAre("W 00:00 01 ok", "W 01:05 12 ok", "W 01:00 00 ok", "W 00:2b 34 ok"));
}

TEST_F(CodecDriver, AFailedPageSelectionStopsTheAccess) {
    // Leaves the codec on page 1, so that both page 0 accesses below have to select a page first.
    ASSERT_EQ(aic3x_write_reg(&dev_, on_page(AIC3X_P1, 0x05), 0x12), 0);
    control("fail 0 0x18 01:00 write\n");

    uint8_t value = 0x99;
    EXPECT_EQ(aic3x_write_reg(&dev_, AIC3X_P0_LDAC_VOL, 0x34), -EIO);
    EXPECT_EQ(aic3x_read_reg(&dev_, AIC3X_P0_LDAC_VOL, &value), -EIO);
    EXPECT_EQ(value, 0x99);
    // The remembered page changes only when the selection succeeds. That makes the read try the
    // selection again, hence two failed entries in the log; otherwise it would have read register
    // 43 of page 1.
    EXPECT_EQ(dev_.curr_page, AIC3X_P1);

    // Page 1's register 43 is untouched: nothing went on to the wrong page.
    EXPECT_THAT(tools_test::codec_transactions(),
                ElementsAre("W 00:00 01 ok", "W 01:05 12 ok", "W 01:00 00 EIO", "W 01:00 00 EIO"));
}

TEST_F(CodecDriver, AMaskedWriteOfAnUnreadableRegisterWritesNothing) {
    control("fail 0 0x18 00:25 read\n");
    // A field is changed by reading the register, replacing the field's bits and writing it back.
    // Without the read the other bits are unknown, so no write may follow.
    EXPECT_EQ(aic3x_enable_dac_pwr(&dev_, DAC_PWR_LDAC, 1), -EIO);
    EXPECT_THAT(tools_test::codec_transactions(), ElementsAre("R 00:25 -- EIO"));
}

TEST_F(CodecDriver, ACodecWithoutConfigurationIsNotAccessed) {
    // Value initialisation leaves the configuration pointer null.
    aic3x_dev bare{};
    uint8_t value = 0;
    EXPECT_EQ(aic3x_write_reg(&bare, AIC3X_P0_LDAC_VOL, 1), -1);
    EXPECT_EQ(aic3x_read_reg(&bare, AIC3X_P0_LDAC_VOL, &value), -1);
    EXPECT_TRUE(tools_test::codec_transactions().empty());
}

TEST_F(CodecDriver, InitRefusesAMissingCodecOrConfiguration) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(aic3x_init(nullptr, aud_cfg_lookup(0)), -1);
    EXPECT_EQ(aic3x_init(&dev_, nullptr), -1);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_THAT(printed,
                ::testing::MatchesRegex("codec is 0, cfg is [0-9]+\ncodec is [0-9]+, cfg is 0\n"));
    EXPECT_TRUE(tools_test::codec_transactions().empty());
}

// One field helper: the register before, and what it holds after.
struct FieldCase {
    // Becomes part of the test's name, so it must be unique and contain only letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    int (*helper)(aic3x_dev*);
    // Lower-case "page:register" hex, used both in the state file and to look the register up
    // afterwards.
    const char* key;
    uint8_t before;
    uint8_t after;
};
// Lets GoogleTest show a case by name instead of its raw bytes. It must stay in the namespace of
// FieldCase to be found.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldHelper : public CodecDriver, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldHelper, ChangesOnlyItsField) {
    const FieldCase& c = GetParam();
    char line[16];
    // A line such as "00:08 15\n" takes 9 characters and the terminator, which fits in 16.
    std::snprintf(line, sizeof line, "%s %02x\n", c.key, c.before);
    codec_state(line);

    EXPECT_EQ(c.helper(&dev_), 0);
    // at() throws if the model lists no such register, which fails the test.
    EXPECT_EQ(registers().at(c.key), c.after);
}

// The starting bytes set bits around the field, so that a helper disturbing its neighbours shows.
// Right DAC power goes from 0x81 to 0xC1: only bit 6 changes, although the argument is 7. The two
// whole-register cases keep nothing of the old byte.
INSTANTIATE_TEST_SUITE_P(
    Helpers, FieldHelper,
    ::testing::Values(
        FieldCase{
            "DataInterfaceMasterDsp32Bit",
            [](aic3x_dev* d) {
                // One call sets fields in two registers; this case checks 00:08, where bits 7 and
                // 6 become set, and the next checks 00:09.
                const aic3x_asd_if_cfg cfg{ASD_IFA_MASTER, ASD_IFB_MODE_DSP, ASD_IFB_LEN_32BIT};
                return aic3x_configure_data_interface(d, &cfg);
            },
            "00:08", 0x15, 0xD5},
        FieldCase{
            "DataInterfaceWordLengthAndMode",
            [](aic3x_dev* d) {
                const aic3x_asd_if_cfg cfg{ASD_IFA_MASTER, ASD_IFB_MODE_DSP, ASD_IFB_LEN_32BIT};
                return aic3x_configure_data_interface(d, &cfg);
            },
            "00:09", 0x0B, 0x7B},
        FieldCase{"LeftDacPowerOff",
                  [](aic3x_dev* d) { return aic3x_enable_dac_pwr(d, DAC_PWR_LDAC, 0); }, "00:25",
                  0xE0, 0x60},
        FieldCase{"RightDacPowerOn",
                  [](aic3x_dev* d) { return aic3x_enable_dac_pwr(d, DAC_PWR_RDAC, 7); }, "00:25",
                  0x81, 0xC1},
        FieldCase{"LeftDatapathSwapped",
                  [](aic3x_dev* d) {
                      // From all ones, the field in bits 4 and 3 goes from 11 to 10, which gives
                      // 0xF7.
                      return aic3x_configure_datapath(d, DATAPATH_LDAC, DATAPATH_SWAPPED);
                  },
                  "00:07", 0xFF, 0xF7},
        FieldCase{
            "RightDatapathMuted",
            [](aic3x_dev* d) { return aic3x_configure_datapath(d, DATAPATH_RDAC, DATAPATH_MUTED); },
            "00:07", 0xFF, 0xF9},
        FieldCase{"Reference44k1",
                  [](aic3x_dev* d) { return aic3x_configure_fref(d, DATAPATH_FREF_44_1kHz); },
                  "00:07", 0x0A, 0x8A},
        FieldCase{"ClockDividerFromBclk",
                  [](aic3x_dev* d) {
                      // Bits 7 and 6 go from 00 to 10 and the lower six stay: 0x32 becomes 0xB2.
                      return aic3x_configure_clock_source(d, CLKGEN_CTRL_CLKDIV_IN,
                                                          CLKGEN_SOURCE_BCLK);
                  },
                  "00:66", 0x32, 0xB2},
        FieldCase{
            "SampleRateWholeRegister",
            [](aic3x_dev* d) { return aic3x_set_sample_rate(d, AIC3X_DIV_FS_2, AIC3X_DIV_FS_6); },
            "00:02", 0xFF, 0x2A},
        FieldCase{"MicrophoneBiasWholeRegister",
                  [](aic3x_dev* d) { return aic3x_set_micbias(d, AIC3X_MICBIAS_AVDD); }, "00:19",
                  0x3F, 0xC0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodecDriver, ResetReturnsEveryRegisterToItsPowerOnValue) {
    // Covers both pages, since the reset has to clear page 1 as well.
    codec_state("00:0f 12\n00:2b 34\n01:05 56\n");
    EXPECT_EQ(aic3x_reset(&dev_), 0);
    // The model lists no register after a reset, so the power-on values are read through the
    // driver below.
    EXPECT_TRUE(registers().empty());

    uint8_t value = 0;
    ASSERT_EQ(aic3x_read_reg(&dev_, AIC3X_P0_LADC_VOL, &value), 0);
    EXPECT_EQ(value, 0x80);  // muted ADC gain
    // value still holds 0x80 here, so the 0x00 expected next must come from this read.
    ASSERT_EQ(aic3x_read_reg(&dev_, AIC3X_P0_RESET, &value), 0);
    EXPECT_EQ(value, 0x00);  // the reset bit clears itself
}

}  // namespace
