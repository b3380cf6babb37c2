// The on-screen text drawn by the mapping, read back as the logic holds it:
// the text memory rebuilt from the register write trace, compared cell by cell
// with the font table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "NdiReceiver.h"
#include "simulated_decoder.h"
#include "testing/odd_files.h"
#include "testing/scoped_env.h"
#include "testing/temp_root.h"
#include "testing/text_cells.h"
#include "text_memory/text_memory.h"

namespace {

// The text is rebuilt from register writes found by these byte offsets. Should codec_info_str be
// laid out differently, the build stops here instead of the tests reading writes to some other
// register.
static_assert(offsetof(codec_info_str, menu_mem_data) == text_memory::TextMemory::kDataOffset);
static_assert(offsetof(codec_info_str, menu_mem_addr) == text_memory::TextMemory::kAddressOffset);
static_assert(offsetof(codec_info_str, menu_mem_wr_en) ==
              text_memory::TextMemory::kWriteEnableOffset);

// One set of texts and what should stand on the screen for it. The last three strings are given
// after cutting and line choice, so expected_text_words has only to turn them into cells.
struct TextCase {
    const char* what;
    const char* firmware_file;  // nullptr: no file
    const char* hostname_file;
    const char* address;
    std::string firmware_shown, host_shown, address_shown;
};

// Runs the engine once over the given files and returns the text memory that its register writes
// leave behind; what it printed goes to the caller's string. The files must exist before the
// mapping, because the mapping itself fetches and draws the texts.
text_memory::TextMemory map_and_rebuild(const testing_support::TempRoot& root, const TextCase& c,
                                        std::string& printed) {
    // A null name writes nothing, so a file or odd entry that the caller has already put at that
    // path stays as it is.
    if (c.firmware_file) root.write("/etc/quillon-firmware-version", c.firmware_file);
    if (c.hostname_file) root.write("/etc/hostname", c.hostname_file);
    const int fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // TextMemory does not allow.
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

// GoogleTest finds this by argument lookup and prints the case's description. Without it a failing
// case would be shown as the raw bytes of the struct.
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
    // A fatal check ends the test at the first differing cell, so one shifted text does not report
    // every cell after it. Word 17, for example, is row 1, column 1.
    for (unsigned a = 0; a < expected.size(); ++a) {
        ASSERT_EQ(memory.word(a), expected[a])
            << "word " << a << " (row " << a / 16 << ", column " << a % 16 << ")";
    }

    // Every piece the commands printed is echoed, firmware lines included.
    if (c.firmware_file) {
        // In the two-line case this looks for "old" as well, although just the second line is
        // drawn.
        EXPECT_NE(printed.find(c.firmware_file), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, OnScreenText, ::testing::ValuesIn(kCases));

// What stands at a text's path and is no file reads as a missing file: one
// line says so, cat is never run on it (a FIFO would hold it until its time
// runs out, /dev/zero would feed it endlessly), and the other text is drawn.
TEST(OnScreenTextFetch, NoFileAtATextsPathReadsAsMissingWithoutRunningCat) {
    using testing_support::odd_kind;
    const struct {
        odd_kind kind;
        const char* odd_path;
        const char* kind_text;
        const char* other_path;
    } cases[] = {
        {odd_kind::fifo, "/etc/hostname", "it is a FIFO", "/etc/quillon-firmware-version"},
        {odd_kind::link_to_dev_zero, "/etc/quillon-firmware-version", "it is a device",
         "/etc/hostname"},
        {odd_kind::folder, "/etc/hostname", "it is a folder", "/etc/quillon-firmware-version"},
    };
    // Each pass has its own root, so the notes of the cat runs and the register trace start empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odd_path + std::string(": ") + c.kind_text);
        testing_support::TempRoot root;
        // A cat that notes each file it is run on, then does its work.
        root.write("/test-bin/cat", "#!/bin/sh\necho \"$1\" >> \"" + root.path("/tmp/cat-runs") +
                                        "\"\nexec /bin/cat \"$@\"\n");
        // The script must be executable, or the search through PATH would pass over it and find
        // the real cat, and no run would be noted. The script in turn calls /bin/cat by its full
        // path, so it cannot find itself.
        ASSERT_EQ(chmod(root.path("/test-bin/cat").c_str(), 0755), 0);
        // The folder goes in front of the old PATH: the script wins for cat, while other commands
        // are still found.
        const testing_support::ScopedEnv path(
            "PATH", root.path("/test-bin") + ":" + std::string(std::getenv("PATH")));
        testing_support::make_odd_file(c.kind, root, c.odd_path, "");
        root.write(c.other_path, "v3\n");
        const bool odd_is_host = std::string(c.odd_path) == "/etc/hostname";
        // Both file fields are null because the two paths are already prepared. Letting
        // map_and_rebuild write the odd one could block on the FIFO or write through the link.
        const TextCase text{"",
                            nullptr,
                            nullptr,
                            "10.0.0.7",
                            odd_is_host ? "v3\n" : "",
                            odd_is_host ? "" : "v3\n",
                            "10.0.0.7"};
        std::string printed;
        const text_memory::TextMemory memory = map_and_rebuild(root, text, printed);

        // One line in the notes means one run, on the regular file.
        EXPECT_EQ(root.read("/tmp/cat-runs"), root.path(c.other_path) + "\n");
        const std::string report = root.path(c.odd_path) + " not read: " + c.kind_text + ".\n";
        EXPECT_NE(printed.find(report), std::string::npos) << printed;
        // The first and the last match are the same place, so the report stands there once; the
        // check above has shown that it is there at all.
        EXPECT_EQ(printed.find(" not read: "), printed.rfind(" not read: ")) << printed;
        // These words would mean that a command had been started and had to be stopped.
        EXPECT_EQ(printed.find("it was ended"), std::string::npos) << printed;
        const testing_support::TextWords expected = testing_support::expected_text_words(
            text.firmware_shown, text.host_shown, text.address_shown);
        for (unsigned a = 0; a < expected.size(); ++a)
            ASSERT_EQ(memory.word(a), expected[a]) << "word " << a;
    }
}

// Descriptor -1 makes the mapping fail while a host name is there to be drawn, so a missing trace
// file means that no register was written, not that there was no text.
TEST(OnScreenTextMapping, AFailedMappingDrawsNothing) {
    testing_support::TempRoot root;
    root.write("/etc/hostname", "quillon-decoder\n");
    NdiReceiver engine;
    engine.map_NdiReceiver_mem(-1, SimulatedDecoder::kInfoBase, SimulatedDecoder::kBuffersBase);
    EXPECT_FALSE(root.exists("/dev/mem.trace"));
}

}  // namespace
