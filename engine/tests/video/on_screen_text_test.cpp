// The on-screen text drawn by the mapping, read back as the logic holds it:
// the text memory rebuilt from the register write trace, compared cell by cell
// with the font table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "NdiReceiver.h"
#include "simulated_decoder.h"
#include "testing/temp_root.h"
#include "testing/text_cells.h"
#include "text_memory/text_memory.h"

namespace {

static_assert(offsetof(codec_info_str, menu_mem_data) == text_memory::TextMemory::kDataOffset);
static_assert(offsetof(codec_info_str, menu_mem_addr) == text_memory::TextMemory::kAddressOffset);
static_assert(offsetof(codec_info_str, menu_mem_wr_en) ==
              text_memory::TextMemory::kWriteEnableOffset);

struct TextCase {
    const char* what;
    const char* firmware_file;  // nullptr: no file
    const char* hostname_file;
    const char* address;
    std::string firmware_shown, host_shown, address_shown;
};

text_memory::TextMemory map_and_rebuild(const testing_support::TempRoot& root, const TextCase& c,
                                        std::string& printed) {
    if (c.firmware_file) root.write("/etc/quillon-firmware-version", c.firmware_file);
    if (c.hostname_file) root.write("/etc/hostname", c.hostname_file);
    const int fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    NdiReceiver engine;
    engine.m_sIPAddress = c.address;
    engine.codec_frame_info_ba = SimulatedDecoder::kInfoBase;
    engine.codec_frame_buffs_ba = SimulatedDecoder::kBuffersBase;
    testing::internal::CaptureStdout();
    engine.map_NdiReceiver_mem(fd, SimulatedDecoder::kInfoBase, SimulatedDecoder::kBuffersBase);
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    engine.unmap_NdiReceiver_mem();
    close(fd);
    return text_memory::rebuild_text_memory(SimulatedDecoder::kInfoBase);
}

const TextCase kCases[] = {
    {"one-line files keep their line end, drawn as an empty cell", "4.2.17\n", "quillon-decoder\n",
     "192.168.1.20", "4.2.17\n", "quillon-decoder\n", "192.168.1.20"},
    {"a long host name: the address covers characters 17 to 24, the rest stays", "v1.0\n",
     "studio-a-rack-3-decoder-left-02\n", "10.0.0.1", "v1.0\n", "studio-a-rack-3-decoder-left-02\n",
     "10.0.0.1"},
    {"two firmware lines show the second; no address, no host name file", "old\nv2.0.1\n", nullptr,
     "", "v2.0.1\n", "", ""},
    {"cut at 32 characters (16 for the address); codes the font lacks are empty",
     "0123456789abcdefghijklmnopqrstuvwxyzABCD", "a\x1e\x1f\x7f\xc3\xa9-z", "123.123.123.123:5961",
     "0123456789abcdefghijklmnopqrstuv", "a\x1e\x1f\x7f\xc3\xa9-z", "123.123.123.123:"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class OnScreenText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OnScreenText, MappingDrawsFirmwareHostNameAndAddress) {
    const TextCase& c = GetParam();
    SCOPED_TRACE(c.what);
    testing_support::TempRoot root;
    std::string printed;
    const text_memory::TextMemory memory = map_and_rebuild(root, c, printed);

    const testing_support::TextWords expected =
        testing_support::expected_text_words(c.firmware_shown, c.host_shown, c.address_shown);
    for (unsigned a = 0; a < expected.size(); ++a) {
        ASSERT_EQ(memory.word(a), expected[a])
            << "word " << a << " (row " << a / 16 << ", column " << a % 16 << ")";
    }

    // Every piece the commands printed is echoed, firmware lines included.
    if (c.firmware_file) {
        EXPECT_NE(printed.find(c.firmware_file), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, OnScreenText, ::testing::ValuesIn(kCases));

TEST(OnScreenTextMapping, AFailedMappingDrawsNothing) {
    testing_support::TempRoot root;
    root.write("/etc/hostname", "quillon-decoder\n");
    NdiReceiver engine;
    engine.map_NdiReceiver_mem(-1, SimulatedDecoder::kInfoBase, SimulatedDecoder::kBuffersBase);
    EXPECT_FALSE(root.exists("/dev/mem.trace"));
}

}  // namespace
