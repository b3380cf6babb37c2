// The transmitter model's DDC master and the sink on its port: an access runs
// only when set up and commanded in order, and answers from the sink's EDID
// file what a sink of that size would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_addresses.h"
#include "chips/i2c_sim.h"
#include "platform/i2c_bus.h"
#include "platform/smbus.h"
#include "testing/temp_root.h"

namespace {

using chip_model_test::kTransmitter;
// Values expected in status register 0x40. The test expects FIFO data only with kDone; after any
// other status the FIFO must read as zeros.
constexpr uint8_t kDone = 0x02, kAddressNoAck = 0x12, kDataNoAck = 0x42;

// One register write in the DDC bank, which the test selects before it runs the steps.
struct Step {
    uint8_t reg, value;
};
// Master on, sink address A0, offset 0, 32 bytes, the board's DDC clock.
const std::vector<Step> kSetUp = {
    {0x03, 0xC9}, {0x04, 0xA0}, {0x05, 0x00}, {0x06, 0x20}, {0x14, 0x7F}};

struct AccessCase {
    const char* name;
    std::size_t sink_bytes;  // 0: no sink
    std::vector<Step> steps;
    uint8_t status;
    std::size_t first_byte;  // where the FIFO's bytes start in the sink's EDID
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

// Appends b to a copy of a, so kSetUp stays unchanged. As steps run in order, a case can override
// a set-up value by writing the register again: {0x05, 0x60} replaces offset 0 before the access
// is commanded.
std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Neighbouring bytes differ, so a read from the wrong offset shows up: offset 0 holds 0x03, while
// offset 0x60 holds 96 * 7 + 3 = 675, which is 0xA3 in eight bits.
uint8_t sink_byte(std::size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

class DdcAccess : public ::testing::TestWithParam<AccessCase> {};

// Puts the sink's EDID file in place, selects bank 0x85, plays the case's writes, then checks the
// status and drains the FIFO. The temporary root gives each case fresh chip state, so no set-up
// leaks from one case to the next.
TEST_P(DdcAccess, AnswersWhatTheChipAndTheSinkWould) {
    const AccessCase& c = GetParam();
    testing_support::TempRoot root;
    if (c.sink_bytes != 0) {
        std::string edid;
        for (std::size_t i = 0; i < c.sink_bytes; ++i) edid += static_cast<char>(sink_byte(i));
        root.write("/dev/i2c-sim/bus1-0x39.edid", edid);
    }
    const int fd = platform::i2c_open("/dev/i2c-1");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::i2c_set_slave(fd, kTransmitter), 0);
    ASSERT_EQ(i2c_smbus_write_byte_data(fd, 0xFF, 0x85), 0);
    for (const Step& s : c.steps) ASSERT_EQ(i2c_smbus_write_byte_data(fd, s.reg, s.value), 0);
    EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x40), c.status);
    // Repeated reads of the same register 0x83 take successive bytes from the FIFO, so the loop
    // also checks their order.
    for (std::size_t i = 0; i < 32; ++i) {
        const int expected = c.status == kDone ? sink_byte(c.first_byte + i) : 0;
        ASSERT_EQ(i2c_smbus_read_byte_data(fd, 0x83), expected) << "FIFO byte " << i;
    }
    EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x83), 0) << "the FIFO holds 32 bytes";
    platform::i2c_close(fd);
}

// The commands 36, 34, 37 run an access in the first 256 bytes and 76, 74, 77 one in the second,
// so offset 0x20 there is EDID byte 0x120. A skipped, mixed or unprepared sequence must leave
// status 0. A 128-byte sink answers its address but has nothing at offset 0x80, hence the data
// error; a 256-byte sink has no second segment, hence the address error. In the last case the
// final 0x1F must clear the finished access's status and data.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdcAccess,
    ::testing::Values(
        AccessCase{"in_order", 256,
                   join(kSetUp, {{0x05, 0x60}, {0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}), kDone,
                   0x60},
        AccessCase{"second_segment", 512,
                   join(kSetUp, {{0x05, 0x20}, {0x07, 0x76}, {0x07, 0x74}, {0x07, 0x77}}), kDone,
                   0x120},
        AccessCase{"no_sink", 0, join(kSetUp, {{0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}),
                   kAddressNoAck, 0},
        AccessCase{"other_address", 256,
                   join(kSetUp, {{0x04, 0xA2}, {0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}),
                   kAddressNoAck, 0},
        AccessCase{"no_second_segment", 256,
                   join(kSetUp, {{0x07, 0x76}, {0x07, 0x74}, {0x07, 0x77}}), kAddressNoAck, 0},
        AccessCase{"past_the_sinks_end", 128,
                   join(kSetUp, {{0x05, 0x80}, {0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}),
                   kDataNoAck, 0},
        AccessCase{"without_set_up", 256, {{0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}, 0x00, 0},
        AccessCase{"master_handed_back", 256,
                   join(kSetUp, {{0x03, 0xC2}, {0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}}), 0x00, 0},
        AccessCase{"start_without_reset", 256, join(kSetUp, {{0x07, 0x34}, {0x07, 0x37}}), 0x00, 0},
        AccessCase{"arm_skipped", 256, join(kSetUp, {{0x07, 0x36}, {0x07, 0x37}}), 0x00, 0},
        AccessCase{"segments_mixed", 256, join(kSetUp, {{0x07, 0x36}, {0x07, 0x34}, {0x07, 0x77}}),
                   0x00, 0},
        AccessCase{"idle_after_start", 256,
                   join(kSetUp, {{0x07, 0x36}, {0x07, 0x34}, {0x07, 0x37}, {0x07, 0x1F}}), 0x00,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
