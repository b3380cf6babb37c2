// The fixed "cat" commands of the on-screen text, run through the real shell
// on files of a test root: pieces, echo, and the bounds on size and time.

#include "shell_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/shell_cat.h"
#include "testing/temp_root.h"

namespace {

// An empty optional means the command could not start, while an empty string means it started but
// gave no text. The printed part holds the echo as well as notices about an ended command.
struct CatRun {
    std::optional<std::string> text;
    std::string printed;
};

CatRun cat_root_file(const char* path) {
    testing::internal::CaptureStdout();
    CatRun run{last_output_piece(platform::shell_cat_command(path)), {}};
    std::fflush(stdout);
    run.printed = testing::internal::GetCapturedStdout();
    return run;
}

TEST(ShellOutput, KeepsTheLastPieceAndEchoesEveryOne) {
    // With its line end this makes 1041 characters. A first piece of 1033 leaves 8, which are the
    // seven x and the line end expected below.
    const std::string long_line(1040, 'x');
    const struct {
        const char* what;
        std::string content;  // empty: no file
        std::string kept;
    } cases[] = {
        {"one line keeps its line end", "quillon-decoder\n", "quillon-decoder\n"},
        {"two lines give the second", "old\nv2.0.1\n", "v2.0.1\n"},
        {"a last line without line end", "old\nv2.0.1", "v2.0.1"},
        {"a line longer than 1033 characters ends in its last piece", long_line + "\n",
         std::string(7, 'x') + "\n"},
        {"a missing file gives an empty text", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempRoot root;
        if (!c.content.empty()) root.write("/etc/hostname", c.content);
        const CatRun run = cat_root_file("/etc/hostname");
        ASSERT_TRUE(run.text.has_value());
        EXPECT_EQ(*run.text, c.kept);
        EXPECT_EQ(run.printed, c.content);
    }
}

TEST(ShellOutput, StopsReadingAfter16KiB) {
    testing_support::TempRoot root;
    std::string big;
    // The numbers make every line different, so keeping a neighbouring line by mistake would show.
    for (int i = 0; big.size() < 1 << 20; ++i) big += "line " + std::to_string(i) + "\n";
    root.write("/etc/hostname", big);
    const CatRun run = cat_root_file("/etc/hostname");
    ASSERT_TRUE(run.text.has_value());
    // The last whole line inside the first 16384 bytes.
    const std::string head = big.substr(0, 16384);
    // The search for the previous line end starts one before the last, or it would find the same
    // one again. For "a\nbc\nd", end is 4 and start is 2, which gives "bc\n" and leaves out the
    // cut-off "d".
    const size_t end = head.rfind('\n');
    const size_t start = head.rfind('\n', end - 1) + 1;
    EXPECT_EQ(*run.text, head.substr(start, end + 1 - start));
    // The echo must stop near the limit too: this leaves about 600 bytes above 16384 for the
    // notice.
    EXPECT_LT(run.printed.size(), 17000u);
    EXPECT_NE(run.printed.find("printed 16384 bytes or more; it was ended"), std::string::npos);
}

TEST(ShellOutput, EndsACommandThatDoesNotFinish) {
    testing_support::TempRoot root;
    // A FIFO without writer: cat waits in its open for ever.
    ASSERT_EQ(mkfifo(root.path("/etc/hostname").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const CatRun run = cat_root_file("/etc/hostname");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run.text.has_value());
    EXPECT_EQ(*run.text, "");
    EXPECT_NE(run.printed.find("took longer than 2 seconds; it was ended"), std::string::npos);
    // The limit is 2 seconds; the wider bound only proves that the call returns, without failing
    // on a slow machine.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// The space, semicolon, command substitution and open quote would each change the command if the
// shell parsed the root as text. Reading the right content back shows that the path reached cat
// whole.
TEST(ShellOutput, TheRootNeverBecomesCommandText) {
    testing_support::TempRoot root;
    const std::string odd = root.dir() + "/a root; touch $(echo pwned) 'x";
    std::filesystem::create_directories(odd + "/etc");
    std::ofstream(odd + "/etc/hostname") << "quillon-decoder\n";
    setenv("QUILLON_ROOT", odd.c_str(), 1);
    const CatRun run = cat_root_file("/etc/hostname");
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // skip it.
    setenv("QUILLON_ROOT", root.dir().c_str(), 1);
    ASSERT_TRUE(run.text.has_value());
    EXPECT_EQ(*run.text, "quillon-decoder\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// Unlike a missing file, where the shell runs and the text is empty, a missing program or an empty
// argument vector gives no text at all.
TEST(ShellOutput, ACommandThatCannotStartGivesNothing) {
    EXPECT_FALSE(last_output_piece({"/nonexistent/sh", "-c", "cat /etc/hostname"}).has_value());
    EXPECT_FALSE(last_output_piece({}).has_value());
}

}  // namespace
