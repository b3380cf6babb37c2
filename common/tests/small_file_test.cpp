#include "small_file/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/odd_files.h"
#include "testing/temp_root.h"

namespace {

using small_file::outcome;
using testing_support::TempRoot;

TEST(SmallFile, ReadsAFileUpToItsBoundAndNoMore) {
    const TempRoot root;
    const std::string path = root.path("/etc/file");
    std::string content = "stale";
    EXPECT_EQ(small_file::read(path, 8, content), outcome::missing);
    EXPECT_EQ(content, "");
    root.write("/etc/file", "12345678");
    EXPECT_EQ(small_file::read(path, 8, content), outcome::read);
    EXPECT_EQ(content, "12345678");
    root.write("/etc/file", "123456789");
    EXPECT_EQ(small_file::read(path, 8, content), outcome::too_large);
    EXPECT_EQ(content, "");

    char buffer[8];
    size_t length = 99;
    EXPECT_EQ(small_file::read_into(path, buffer, length), outcome::too_large);
    EXPECT_EQ(length, 0u);
    root.write("/etc/file", "1234");
    EXPECT_EQ(small_file::read_into(path, buffer, length), outcome::read);
    EXPECT_EQ(std::string(buffer, length), "1234");
}

TEST(SmallFile, FollowsALinkToARegularFile) {
    // Installations with a read-only /etc link settings files elsewhere.
    const TempRoot root;
    root.write("/var/settings", "linked");
    std::filesystem::create_symlink(root.path("/var/settings"), root.path("/etc/settings"));
    std::string content;
    EXPECT_EQ(small_file::read(root.path("/etc/settings"), 64, content), outcome::read);
    EXPECT_EQ(content, "linked");
}

TEST(SmallFile, ReportsAnOddFileOnceUntilItChanges) {
    const TempRoot root;
    const std::string path = root.path("/etc/file");
    std::filesystem::create_directory(path);
    std::string content;
    testing::internal::CaptureStdout();
    EXPECT_EQ(small_file::read(path, 64, content), outcome::not_regular);
    EXPECT_EQ(small_file::read(path, 64, content), outcome::not_regular);
    std::filesystem::remove(path);
    EXPECT_EQ(small_file::read(path, 64, content), outcome::missing);
    std::filesystem::create_directory(path);
    EXPECT_EQ(small_file::read(path, 64, content), outcome::not_regular);
    root.write("/etc/other", std::string(65, 'x'));
    EXPECT_EQ(small_file::read(root.path("/etc/other"), 64, content), outcome::too_large);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, path + " not read: it is a folder.\n" + path +
                           " not read: it is a folder.\n" + root.path("/etc/other") +
                           " not read: it holds more than 64 bytes.\n");
}

// A capture request is taken only from a regular file; whatever stands at
// the marker's path is gone afterwards, so an odd one is not taken on every
// pass, and no wait on a FIFO stops the loop.
TEST(Marker, TakenOnlyFromARegularFileAndAlwaysRemoved) {
    using namespace testing_support;
    for (const OddKind& odd : kOddKinds) {
        SCOPED_TRACE(odd.name);
        const TempRoot root;
        make_odd_file(odd.kind, root, "/tmp/quillon-dec1-cap", "1");
        const std::string path = root.path("/tmp/quillon-dec1-cap");
        const bool regular = odd.kind == odd_kind::huge || odd.kind == odd_kind::junk;
        testing::internal::CaptureStdout();
        const std::string taken = read_in_time(
            "marker", [&] { return std::to_string(small_file::take_marker(path)); }, path,
            odd.kind);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(taken, regular ? "1" : "0");
        EXPECT_EQ(printed.find(" not read: "), regular ? std::string::npos : path.size())
            << printed;
        struct stat st {};
        EXPECT_NE(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(small_file::take_marker(path));
    }
    // The target of a link is left alone.
    const TempRoot root;
    root.write("/etc/keep", "kept");
    std::filesystem::create_symlink(root.path("/etc/keep"), root.path("/tmp/quillon-dec1-cap"));
    EXPECT_FALSE(small_file::take_marker(root.path("/tmp/quillon-dec1-cap")));
    EXPECT_EQ(root.read("/etc/keep"), "kept");
}

}  // namespace
