// What an earlier run left behind is removed at start, and an upload that
// finds no room to be kept is answered with a page that says so.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "webui_fixture.h"

using namespace webui_test;

namespace {

// A process id no process has: above the largest the kernel hands out.
constexpr const char* kDeadPid = "4194305";

TEST(FilesLeft, StaleTemporariesAndSpillFilesGoAtStart) {
    WebUi ui;
    const std::string live = std::to_string(getpid());
    const char* stale[] = {"/etc/quillon-dec1-settings.json.new-", "/etc/network/interfaces.new-",
                           "/etc/dhcp/dhclient.conf.new-", "/tmp/quillon-dec1-cap.new-"};
    for (const char* prefix : stale) ui.root().write(std::string(prefix) + kDeadPid + "-0", "x");
    // As the programs name them now: a random part between the process and the count.
    const std::string salted =
        std::string("/etc/quillon-dec2-settings.json.new-") + kDeadPid + "-2718281828-0";
    ui.root().write(salted, "x");
    ui.root().write("/tmp/quillon-upload-Ab12Cd", std::string(1000, 'u'));
    // Kept: a temporary of a process that runs, files that only look alike,
    // and a link (what it leads to is never touched).
    const std::string kept[] = {"/etc/hostname.new-" + live + "-3", "/etc/notes.new-",
                                "/etc/notes.new-12-x", "/tmp/quillon-upload.txt"};
    for (const std::string& path : kept) ui.root().write(path, "keep");
    std::filesystem::create_symlink(
        ui.root().path("/etc/notes.new-"),
        ui.root().path(std::string("/etc/link.new-") + kDeadPid + "-1"));
    ui.start();
    for (const char* prefix : stale)
        EXPECT_FALSE(ui.root().exists(std::string(prefix) + kDeadPid + "-0")) << prefix;
    EXPECT_FALSE(ui.root().exists(salted));
    EXPECT_FALSE(ui.root().exists("/tmp/quillon-upload-Ab12Cd"));
    for (const std::string& path : kept) EXPECT_EQ(ui.root().read(path), "keep") << path;
    EXPECT_TRUE(std::filesystem::is_symlink(
        ui.root().path(std::string("/etc/link.new-") + kDeadPid + "-1")));
}

class NoRoomInTmp : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        // A /tmp of 2 MiB, seen by this process and the server it starts.
        ASSERT_EQ(unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        tmp = ui.root().path("/tmp");
        ASSERT_EQ(mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=2m"), 0);
        start_and_login();
    }
    void TearDown() override {
        ui.stop();
        umount2(tmp.c_str(), MNT_DETACH);
    }
    std::string tmp;
};

TEST_F(NoRoomInTmp, ALargeUploadGetsAMessageOnTheSettingsPage) {
    const std::string bytes(40u << 20, 'p');
    auto r = client->post_multipart("/settings",
                                    {{"button", "update", "", ""},
                                     {"update_file", bytes, "fw.bin", "application/octet-stream"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not store the file: No space left on device.");
    EXPECT_TRUE(message_is_error(r));
    EXPECT_FALSE(std::filesystem::exists(tmp + "/fw.bin"));
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        EXPECT_EQ(entry.path().filename().string().find("quillon-upload-"), std::string::npos);
}

}  // namespace
