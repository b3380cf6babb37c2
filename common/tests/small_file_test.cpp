#include "small_file/small_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Whatever is no regular file is judged from its status before anything is
// opened: opening a device can have effects, and a FIFO's writer would see a
// reader come and go. Every way of reading refuses it unopened.
TEST(SmallFile, WhatIsNoFileIsRefusedWithoutBeingOpened) {
    const TempRoot root;
    const std::string fifo = root.path("/etc/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = root.path("/etc/folder");
    std::filesystem::create_directory(folder);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& path : {fifo, folder})
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
    // A watch sees each open before the open returns.
    const auto opened = [watch] {
        alignas(inotify_event) char events[4096];
        return ::read(watch, events, sizeof events) > 0;
    };
    const int probe = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    close(probe);
    ASSERT_TRUE(opened()) << "the watch sees no open";

    testing::internal::CaptureStdout();
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        std::string content;
        EXPECT_EQ(small_file::read(path, 64, content), outcome::not_regular);
        char buffer[8];
        size_t length = 0;
        EXPECT_EQ(small_file::read_into(path, buffer, length), outcome::not_regular);
        EXPECT_EQ(small_file::read_first_word(path, 64), "");
        EXPECT_TRUE(small_file::odd_file_at(path));
        EXPECT_FALSE(opened());
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              fifo + " not read: it is a FIFO.\n" + folder + " not read: it is a folder.\n");
    EXPECT_FALSE(small_file::odd_file_at(root.path("/etc/missing")));
    close(watch);
}

// Another file put in place of an odd one, with the same problem, is a new
// problem: reported again, once.
TEST(SmallFile, AReplacementWithTheSameProblemIsReportedAgainOnce) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* problem;
    } cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "it is a FIFO"},
        {"too large", [](const std::string& path) { std::ofstream(path) << std::string(65, 'x'); },
         "it holds more than 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempRoot root;
        const std::string path = root.path("/etc/file");
        std::string content;
        testing::internal::CaptureStdout();
        c.make(path);
        EXPECT_NE(small_file::read(path, 64, content), outcome::read);
        EXPECT_NE(small_file::read(path, 64, content), outcome::read);
        // The replacement is made beside it and renamed over it, as programs do.
        c.make(path + ".next");
        ASSERT_EQ(std::rename((path + ".next").c_str(), path.c_str()), 0);
        EXPECT_NE(small_file::read(path, 64, content), outcome::read);
        EXPECT_NE(small_file::read(path, 64, content), outcome::read);
        const std::string line = path + " not read: " + c.problem + ".\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
    }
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
