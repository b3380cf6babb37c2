// The on-screen text drawn by the mapping, read back as the logic holds it:
// the text memory rebuilt from the register write trace, compared cell by cell
// with the font table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>

#include "NdiReceiver.h"
#include "platform/text_memory.h"
#include "simulated_decoder.h"
#include "testing/temp_root.h"
#include "text_font.h"

namespace {

static_assert(offsetof(codec_info_str, menu_mem_data) == platform::TextMemory::kDataOffset);
static_assert(offsetof(codec_info_str, menu_mem_addr) == platform::TextMemory::kAddressOffset);
static_assert(offsetof(codec_info_str, menu_mem_wr_en) == platform::TextMemory::kWriteEnableOffset);

using Words = std::array<uint32_t, platform::TextMemory::kWords>;

// Pixels of row `row` of the glyph of `c`, straight from the table bytes.
uint32_t glyph_row(unsigned char c, int row) {
    if (c < 32 || c > 126) return 0;
    const uint8_t* g = lucida_console_22pt + (c - 32) * 87 + 3 * row;
    return uint32_t{g[0]} << 8 | g[1];
}

// What a line shows: characters in 16-pixel cells from word `first_word` on,
// two to a word, at most `max_chars`; an odd text's last word has an empty
// right half.
void paint(Words& words, const std::string& text, unsigned first_word, unsigned max_chars) {
    const size_t shown = std::min<size_t>((text.size() + 1) / 2 * 2, max_chars);
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const unsigned shift = i % 2 == 0 ? 16 : 0;
        for (int row = 0; row < 29; ++row) {
            uint32_t& w = words[first_word + 16 * row + i / 2];
            w = (w & ~(0xFFFFu << shift)) | glyph_row(c, row) << shift;
        }
    }
}

struct TextCase {
    const char* what;
    const char* firmware_file;  // nullptr: no file
    const char* hostname_file;
    const char* address;
    std::string firmware_shown, host_shown, address_shown;
};

platform::TextMemory map_and_rebuild(const testing_support::TempRoot& root, const TextCase& c,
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
    return platform::rebuild_text_memory(SimulatedDecoder::kInfoBase);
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
    const platform::TextMemory memory = map_and_rebuild(root, c, printed);

    Words expected{};
    paint(expected, c.firmware_shown, 32, 32);
    paint(expected, c.host_shown, 544, 32);
    paint(expected, c.address_shown, 544 + 8, 16);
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
