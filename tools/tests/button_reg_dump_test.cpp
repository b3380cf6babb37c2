// button-reg-dump as a process against simulated memory: the file it leaves,
// the line it prints and its exit status (1 when every step succeeded).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/temp_root.h"
#include "tool_run.h"

namespace {

constexpr const char* kDumpTool = "tools/button-reg-dump";
constexpr const char* kButtonFile = "/etc/button_reg_file";
constexpr off_t kButtonRegisterPhys = 0x41000000;
constexpr int kDumped = 1, kFailed = 0;

// The simulated memory is a file in which the offset equals the physical address, so the word
// lands where the tool maps it. A failed ASSERT leaves only this helper, not the calling test.
void set_button_register(const testing_support::TempRoot& root, uint32_t value) {
    const int fd = ::open(root.path("/dev/mem").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &value, sizeof value, kButtonRegisterPhys),
              static_cast<ssize_t>(sizeof value));
    ::close(fd);
}

struct RegisterCase {
    uint32_t value;
    // Hexadecimal digits without a prefix, as the tool prints them.
    const char* printed;
    const char* file;
};
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << "0x" << c.printed; }

class ButtonRegDump : public ::testing::TestWithParam<RegisterCase> {
  protected:
    testing_support::TempRoot root_;
};

TEST_P(ButtonRegDump, RecordsOneOnlyForTheValueOne) {
    const RegisterCase& c = GetParam();
    set_button_register(root_, c.value);
    // A longer file from before is replaced by the one byte.
    root_.write(kButtonFile, "previous content\n");

    const tools_test::ToolRun run = tools_test::run_tool(kDumpTool);

    EXPECT_EQ(run.exit_status, kDumped);
    ASSERT_EQ(run.lines.size(), 1u);
    // The two spaces at the end belong to the tool's output format.
    EXPECT_EQ(run.lines[0], std::string("reset button register is ") + c.printed + "  ");
    // Exactly one character with no newline; leftovers of the longer old content would show up
    // here.
    EXPECT_EQ(root_.read(kButtonFile), c.file);
}

// The tool compares the whole word with 1 and does not test a bit: 0xFFFFFFFF has bit 0 set and
// still records '0'.
INSTANTIATE_TEST_SUITE_P(Words, ButtonRegDump,
                         ::testing::Values(RegisterCase{1, "1", "1"}, RegisterCase{0, "0", "0"},
                                           RegisterCase{2, "2", "0"}, RegisterCase{0x1a, "1a", "0"},
                                           RegisterCase{0xFFFFFFFF, "ffffffff", "0"}));

TEST(ButtonRegDumpFile, IsCreatedReadableByOthers) {
    // A fresh root matters, because the mode given to open applies only when the file is created.
    testing_support::TempRoot root;
    set_button_register(root, 1);
    ASSERT_EQ(tools_test::run_tool(kDumpTool).exit_status, kDumped);

    struct stat st {};
    ASSERT_EQ(::stat(root.path(kButtonFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1);
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    // The tool inherits this umask: 022 leaves 0644, while 077 would leave 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~umask);
}

// A failure prints its one line and ends with status 0.
struct DumpFailure {
    const char* name;
    void (*arrange)(const testing_support::TempRoot&);
    const char* line;
    // True where the tool fails before it opens the file. In the other cases the arrangement
    // itself puts something at that path, so its existence proves nothing.
    bool file_untouched;
};
void PrintTo(const DumpFailure& c, std::ostream* os) { *os << c.name; }

class ButtonRegDumpFailure : public ::testing::TestWithParam<DumpFailure> {};

TEST_P(ButtonRegDumpFailure, ReportsTheFailedStep) {
    const DumpFailure& c = GetParam();
    testing_support::TempRoot root;
    // Has to come before arrange, which in some cases removes the memory file that this call
    // opens.
    set_button_register(root, 1);
    c.arrange(root);

    const tools_test::ToolRun run = tools_test::run_tool(kDumpTool);

    EXPECT_EQ(run.exit_status, kFailed);
    ASSERT_FALSE(run.lines.empty());
    // Failures after the mapping come behind the line with the register value, so only the last
    // line is compared.
    EXPECT_EQ(run.lines.back(), c.line);
    if (c.file_untouched) {
        EXPECT_FALSE(root.exists(kButtonFile));
    }
}

namespace fs = std::filesystem;

INSTANTIATE_TEST_SUITE_P(
    Steps, ButtonRegDumpFailure,
    ::testing::Values(DumpFailure{"NoMemoryDevice",
                                  [](const testing_support::TempRoot& r) {
                                      fs::remove(r.path("/dev/mem"));
                                  },
                                  "ERROR:  open memory is  faild ...", true},
                      DumpFailure{"MemoryCannotBeMapped",
                                  [](const testing_support::TempRoot& r) {
                                      fs::remove(r.path("/dev/mem"));
                                      // A FIFO can be opened but not mapped, which takes the tool
                                      // past the open and makes the mapping fail.
                                      ASSERT_EQ(::mkfifo(r.path("/dev/mem").c_str(), 0600), 0);
                                  },
                                  "ERROR: mmap is failed  ", true},
                      DumpFailure{"FileCannotBeOpened",
                                  [](const testing_support::TempRoot& r) {
                                      // A directory cannot be opened for writing, even by root,
                                      // whereas permission bits would not stop root.
                                      fs::create_directory(r.path(kButtonFile));
                                  },
                                  "ERROR:  open file is  faild ...", false},
                      DumpFailure{"FileCannotBeWritten",
                                  [](const testing_support::TempRoot& r) {
                                      // /dev/full accepts the open and refuses each write with
                                      // ENOSPC, so only the write step fails.
                                      fs::create_symlink("/dev/full", r.path(kButtonFile));
                                  },
                                  "ERROR:  writing file is  faild ...", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
