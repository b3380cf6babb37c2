// The host I2C layer as its users see it: descriptors of the bus devices, the
// combined transfers and the SMBus helpers reaching the chip models, with the
// state files, the transaction log and the control file.

#include "chips/i2c_sim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "board_addresses.h"
#include "platform/i2c_bus.h"
#include "platform/smbus.h"
#include "testing/temp_root.h"

namespace {

constexpr uint8_t kSynth = 0x6A;  // a chip with flat registers on bus 1
using chip_model_test::kTransmitter;

// Opens bus 1 under a temporary root of its own for each test. root_ is constructed before SetUp
// runs and destroyed after TearDown, so the root exists for as long as the descriptor is open.
class I2cSim : public ::testing::Test {
  protected:
    void SetUp() override {
        fd_ = platform::i2c_open("/dev/i2c-1");
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) platform::i2c_close(fd_);
    }
    void control(const std::string& text) { root_.write("/dev/i2c-sim/control", text); }

    testing_support::TempRoot root_;
    int fd_ = -1;
};

// Three accesses through the helpers must show up in the state file and, in the same order, in the
// log.
TEST_F(I2cSim, SmbusRegisterAccessReachesTheModelAndPersists) {
    ASSERT_EQ(platform::i2c_set_slave(fd_, kSynth), 0);
    EXPECT_EQ(i2c_smbus_write_byte_data(fd_, 0x22, 0xAB), 0);
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x22), 0xAB);
    // A register that was never written reads as 0 on this chip.
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x23), 0x00);

    // The state outlives the descriptor and the process's view of it.
    platform::i2c_close(fd_);
    // Tells TearDown that the descriptor is already closed, so that it isn't closed twice.
    fd_ = -1;
    // Keys are hexadecimal text. This chip has no banks, so the key is the bare register number;
    // the transmitter's keys also carry the bank, as in "80:02".
    EXPECT_EQ(chips::i2c_sim::registers(1, kSynth).at("22"), 0xAB);

    const auto log = chips::i2c_sim::read_log(1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].addr, kSynth);
    EXPECT_EQ(log[0].key, "22");
    EXPECT_TRUE(log[0].write);
    EXPECT_EQ(log[0].value, 0xAB);
    EXPECT_EQ(log[0].result, "ok");
    EXPECT_FALSE(log[1].write);
    EXPECT_EQ(log[1].value, 0xAB);
    EXPECT_LE(log[0].time_us, log[2].time_us);
}

// The first byte of a write sets the register pointer and each data byte advances it, so 0x22,
// 0x23 and 0x24 receive 1, 2 and 3. Reading two bytes from 0x23 must then give 2 and 3.
TEST_F(I2cSim, CombinedTransferSetsThePointerAndReadsOnFromIt) {
    uint8_t write_bytes[] = {0x22, 0x01, 0x02, 0x03};
    i2c_msg write = {kSynth, 0, sizeof write_bytes, write_bytes};
    // On success i2c_rdwr returns the number of messages, not of bytes.
    ASSERT_EQ(platform::i2c_rdwr(fd_, &write, 1), 1);

    uint8_t reg = 0x23;
    uint8_t got[2] = {};
    // The first message writes only the pointer and the second reads from there. Both go in one
    // call, as a combined transfer.
    i2c_msg read[2] = {{kSynth, 0, 1, &reg}, {kSynth, I2C_M_RD, 2, got}};
    ASSERT_EQ(platform::i2c_rdwr(fd_, read, 2), 2);
    EXPECT_EQ(got[0], 0x02);
    EXPECT_EQ(got[1], 0x03);
}

TEST_F(I2cSim, SmbusBlockTransfers) {
    ASSERT_EQ(platform::i2c_set_slave(fd_, kSynth), 0);
    // An SMBus block write sends its count first and carries at most 32 bytes.
    uint8_t forty[40];
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_EQ(i2c_smbus_write_block_data(fd_, 0x10, 40, forty), 0);
    const auto regs = chips::i2c_sim::registers(1, kSynth);
    // The count is stored like any other byte: register 0x10 gets 32, cut down from 40, and the
    // data fills 0x11 to 0x30. Nothing may reach 0x31.
    EXPECT_EQ(regs.at("10"), 32);
    EXPECT_EQ(regs.at("11"), 0x80);
    EXPECT_EQ(regs.at("30"), 0x80 + 31);
    EXPECT_EQ(regs.count("31"), 0u);

    uint8_t back[4] = {};
    // An I2C block read carries no count byte, unlike the SMBus block write above, so the first
    // byte returned is already the content of 0x11.
    EXPECT_EQ(i2c_smbus_read_i2c_block_data(fd_, 0x11, 4, back), 4);
    EXPECT_EQ(back[0], 0x80);
    EXPECT_EQ(back[3], 0x83);
}

TEST_F(I2cSim, ControlFileFaults) {
    ASSERT_EQ(platform::i2c_set_slave(fd_, kSynth), 0);
    // A fault line names the bus, the chip address and the register in hexadecimal without a
    // prefix. A trailing "write" limits "fail" to writes, "force" adds the value that reads
    // return, and "absent" takes only the bus and address.
    control("fail 1 0x6a 24 write\nfail 1 0x6a 25\nforce 1 0x6a 26 5a\nabsent 1 0x3b\n");

    // The SMBus helpers return the negated error code, whereas i2c_rdwr further down returns -1
    // and sets errno.
    EXPECT_EQ(i2c_smbus_write_byte_data(fd_, 0x24, 1), -EIO);
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x24), 0);  // only writes fail
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x25), -EIO);
    EXPECT_EQ(i2c_smbus_write_byte_data(fd_, 0x26, 1), 0);
    // The write of 1 was accepted, yet the forced value wins when the register is read.
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x26), 0x5A);

    uint8_t bytes[] = {0x00, 0x01};
    i2c_msg absent = {0x3B, 0, 2, bytes};
    EXPECT_EQ(platform::i2c_rdwr(fd_, &absent, 1), -1);
    EXPECT_EQ(errno, ENXIO);

    const auto log = chips::i2c_sim::read_log(1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().result, "EIO");
    EXPECT_EQ(log.back().addr, 0x3B);
    // A chip that doesn't answer never gets a register pointer, so the log has no key to show and
    // writes "--".
    EXPECT_EQ(log.back().key, "--");
    EXPECT_EQ(log.back().result, "ENXIO");
    // The failed write must leave no trace in the stored registers; the 0 read back above is the
    // default for a register that was never written.
    EXPECT_EQ(chips::i2c_sim::registers(1, kSynth).count("24"), 0u);
}

// The first read comes before any slave address is set, the second after choosing an address
// without a chip; both report ENXIO. Address 0x80 is refused at once because 7-bit addresses end
// at 0x7F.
TEST_F(I2cSim, UnboundDescriptorAndUnknownAddressesFindNoDevice) {
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x00), -ENXIO);
    ASSERT_EQ(platform::i2c_set_slave(fd_, 0x50), 0);
    EXPECT_EQ(i2c_smbus_read_byte_data(fd_, 0x00), -ENXIO);
    EXPECT_EQ(platform::i2c_set_slave(fd_, 0x80), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(I2cSimDevices, BusDevicesThatDoNotExistCannotBeOpened) {
    testing_support::TempRoot root;
    EXPECT_EQ(platform::i2c_open("/dev/i2c-5"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::i2c_open("/dev/mem"), -1);

    // Without a chip address, "absent" removes the whole bus, so opening it fails as for a missing
    // device, while bus 1 stays available.
    root.write("/dev/i2c-sim/control", "absent 0\n");
    EXPECT_EQ(platform::i2c_open("/dev/i2c-0"), -1);
    EXPECT_EQ(errno, ENOENT);
    const int fd = platform::i2c_open("/dev/i2c-1");
    EXPECT_GE(fd, 0);
    platform::i2c_close(fd);
}

// With the root variable unset, opening must fail with ENODEV. The variable is put back afterwards
// because the environment belongs to the whole process and later tests may need it.
TEST(I2cSimDevices, WithoutARootNoBusIsOpened) {
    const char* saved = std::getenv("QUILLON_ROOT");
    unsetenv("QUILLON_ROOT");
    EXPECT_EQ(platform::i2c_open("/dev/i2c-1"), -1);
    EXPECT_EQ(errno, ENODEV);
    if (saved != nullptr) setenv("QUILLON_ROOT", saved, 1);
}

// The number of a closed descriptor must be rejected with EBADF before the message is delivered,
// even though it names a chip the board has.
TEST(I2cSimDevices, ClosedDescriptorsAreNoLongerBuses) {
    testing_support::TempRoot root;
    const int fd = platform::i2c_open("/dev/i2c-1");
    ASSERT_GE(fd, 0);
    platform::i2c_close(fd);
    uint8_t reg = 0;
    i2c_msg msg = {kTransmitter, 0, 1, &reg};
    EXPECT_EQ(platform::i2c_rdwr(fd, &msg, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(I2cSimDevices, TransmitterReportsTheChipIdOfTheChosenSilicon) {
    // Each round has its own root, so the bank and registers saved in the first can't carry over
    // into the second.
    for (const auto& [setting, last_id] : {std::pair{"", 0xE2}, {"silicon 1 0x39 u2\n", 0xE1}}) {
        testing_support::TempRoot root;
        root.write("/dev/i2c-sim/control", setting);
        const int fd = platform::i2c_open("/dev/i2c-1");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(platform::i2c_set_slave(fd, kTransmitter), 0);
        EXPECT_EQ(i2c_smbus_write_byte_data(fd, 0xFF, 0x80), 0);
        EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x00), 0x17);
        EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x02), last_id) << setting;
        platform::i2c_close(fd);
        // Banked chips log the bank in front of the register, and the last entry is the read of
        // the third ID byte.
        EXPECT_EQ(chips::i2c_sim::read_log(1).back().key, "80:02");
    }
}

}  // namespace
