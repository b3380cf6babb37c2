/*
 * Checks a program's printed text and the way it ended, showing the output when a check fails.
 */
#include "testing/program_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace testing_support {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void expect_in_order(const std::string& out, const std::vector<std::string>& texts) {
    size_t pos = 0;
    for (const auto& t : texts) {
        const auto found = out.find(t, pos);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << t << "\n" << out;
        // The next search starts after this match, so a text listed twice must be printed twice.
        pos = found + t.size();
    }
}

void expect_clean_exit(ChildProcess& app, std::chrono::milliseconds within) {
    const auto status = app.wait_exit(within);
    ASSERT_TRUE(status) << "still running\n" << app.output();
    ASSERT_TRUE(WIFEXITED(*status)) << app.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << app.output();
}

}  // namespace testing_support
