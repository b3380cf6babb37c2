// The modes of the files the server writes do not hang on the file creation
// mask it was started with: under a mask of 0 none is writable by others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "webui_fixture.h"

using namespace webui_test;

namespace {

// Drives the server, started under a file creation mask of 0, through its pages and uploads so
// that it writes its files, then checks their modes on disk. The helper here builds an upload as a
// form with two parts: the button that picks the action, and the file under the field name that
// action reads. The fixture sets the mask before the server starts, since a process inherits it.
// The test first compares listed files with exact modes, then sweeps /etc and /tmp for others.
httplib::MultipartFormDataItems upload(const std::string& button, const std::string& field,
                                       const std::string& bytes) {
    return {{"button", button, "", ""}, {field, bytes, "file.bin", "application/octet-stream"}};
}

class FileModes : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        ui.answer_network("10.0.0.5", "device.local");
        old_mask_ = umask(0);
        start_and_login();
    }
    // The mask belongs to the whole process, so leaving it at 0 would carry over into tests run
    // later in the same program.
    void TearDown() override { umask(old_mask_); }

    mode_t old_mask_ = 0;
};

}  // namespace

TEST_F(FileModes, UnderAnOpenFileCreationMaskNothingWrittenIsWritableByOthers) {
    // Showing the dashboard is enough to write /etc/info.json and the about settings.
    ASSERT_EQ(client->get("/dashboard")->status, 200);
    ASSERT_EQ(client
                  ->post("/network",
                         "net_method=dhcp&net_fallback_timeout=10&net_fallback_address=10.0.0.7"
                         "&net_fallback_mask=255.255.255.0&net_avahi=studio")
                  ->status,
              200);
    // Each form names its own button, so one post runs one action. The password form gives the
    // current password once and the new one twice; the later posts use the same client without a
    // new login.
    for (const char* form :
         {"button=multicast_settings&rxpm=UDP&txpm=Multicast&ndidisserv=NDIDisServEn"
          "&ndidisservip=10.0.0.2",
          "button=misc&short_name=Studio&brightness=low",
          "button=passwd&auth_password=letmein1&auth_password0=new-pass1&auth_password1=new-pass1"})
        ASSERT_EQ(client->post("/settings", form)->status, 200) << form;
    ASSERT_EQ(client
                  ->post("/videoset",
                         "Oled=On&glowmode=TallyOn&dec_cap_button=dec_cap&add_new_sources="
                         "new_sources&change_hdmi1_source_button=hdmi1_change_source&"
                         "hdmi1_source_name=A")
                  ->status,
              200);
    // The answers to the uploads are not looked at here; what they wrote shows in the table below.
    client->post_multipart("/settings", upload("updateConfig", "update_configfile", "\"c\""));
    client->post_multipart("/settings", upload("updategroup", "update_groupfile", "\"g\""));
    client->post_multipart("/settings", upload("update", "update_file", "package"));

    // What the server is asked to write, and the mode it gives each.
    const std::map<std::string, mode_t> written = {
        {"/etc/info.json", 0644},
        {"/etc/quillon-ndinet-about-settings.json", 0644},
        {"/etc/network/interfaces", 0644},
        {"/etc/dhcp/dhclient.conf", 0644},
        {"/etc/quillon-net-fallback.json", 0644},
        {"/etc/hostname", 0644},
        {"/etc/quillon-ndinet-tx-settings.json", 0644},
        {"/etc/quillon-ndinet-rx-settings.json", 0644},
        {"/etc/quillon-ndinet-find-settings.json", 0644},
        {"/etc/quillon-shortname", 0600},
        {"/etc/quillon-led-display-brightness", 0600},
        {"/tmp/quillon-led-display", 0600},
        {"/etc/quillon-passwd", 0600},
        {"/etc/quillon-device-settings.json", 0644},
        {"/etc/quillon-dec1-settings.json", 0644},
        {"/etc/quillon-source1-name", 0600},
        {"/tmp/quillon-dec1-cap", 0600},
        {"/etc/ndi_src_find_param", 0600},
        {"/etc/ndi-config.json", 0644},
        {"/etc/ndi-group.json", 0644},
        {"/tmp/file.bin", 0644},
        {"/tmp/quillon-update-package", 0644},
        {"/tmp/quillon-update-lock", 0644},
    };
    // Equality also catches a mode that is too tight, such as 0600 where other programs are to
    // read a 0644 file.
    for (const auto& [file, mode] : written) EXPECT_EQ(mode_of(file.c_str()), mode) << file;
    // And nothing else the server left in its folders.
    for (const char* folder : {"/etc", "/tmp"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(ui.root().path(folder))) {
            struct stat st {};
            // lstat looks at a link itself, not at what it leads to, so links and folders are
            // skipped and only regular files are judged. An entry that is gone by now is skipped
            // too.
            if (lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // Just the write bit for others is tested: 0644 gives 0, while 0666 would give 0002.
            EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << entry.path();
        }
}
