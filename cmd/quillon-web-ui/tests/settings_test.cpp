// The settings page: NDI transport and discovery settings, display name and
// brightness, and the page shown after every action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;

namespace {

// Drives the settings page as a logged-in client and compares three results of each request: the
// files under the test's root, the message on the page and the values the page shows. Posts with
// button=multicast_settings write the three NDI files named here, while button=misc writes the
// display name and brightness and sends messages to the display's file. Stored values feed into
// later posts and pages, so the table tests delete the files before each case. Failures are
// provoked by putting a folder where a file should go.
constexpr const char* kTx = "/etc/quillon-ndinet-tx-settings.json";
constexpr const char* kRx = "/etc/quillon-ndinet-rx-settings.json";
constexpr const char* kFind = "/etc/quillon-ndinet-find-settings.json";

class Settings : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        start_and_login();
    }
};

}  // namespace

TEST_F(Settings, NdiSettingsAreMergedAndWrittenInTheirFormats) {
    const struct {
        const char* stored_tx;  // nullptr: no file
        std::string body;
        const char* tx;
        const char* rx;
        const char* find;
    } cases[] = {
        {nullptr, "button=multicast_settings",
         R"({"Txmcttl":"","Txnetmask":"","Txnetprefix":"","Txpm":""})", R"({"Rxpm":""})",
         R"({"NDIDisServ":"","NDIDisServIP":""})"},
        {nullptr,
         "button=multicast_settings&rxpm=Multicast&txpm=UDP&txmcttl=3&ndidisserv=NDIDisServEn"
         "&ndidisservip=10.0.0.9%3A5959",
         R"({"Txmcttl":"3","Txnetmask":"","Txnetprefix":"","Txpm":"UDP"})",
         R"({"Rxpm":"Multicast"})",
         R"({"NDIDisServ":"NDIDisServEn","NDIDisServIP":"10.0.0.9:5959"})"},
        // Empty posts keep the stored values; other keys of a stored file go.
        {R"({"Txpm":"Multicast","Txmcttl":"7","Other":"x"})",
         "button=multicast_settings&txnetprefix=239.255.0.0&txpm=&rxpm=UDP",
         R"({"Txmcttl":"7","Txnetmask":"","Txnetprefix":"239.255.0.0","Txpm":"Multicast"})",
         R"({"Rxpm":"UDP"})", R"({"NDIDisServ":"","NDIDisServIP":""})"},
        // Text that could end the string or a page script stays inside it.
        {nullptr, "button=multicast_settings&ndidisservip=a%3C%2Fscript%3E%26",
         R"({"Txmcttl":"","Txnetmask":"","Txnetprefix":"","Txpm":""})", R"({"Rxpm":""})",
         R"({"NDIDisServ":"","NDIDisServIP":"a\u003c/script\u003e\u0026"})"},
    };
    for (const auto& c : cases) {
        for (const char* f : {kTx, kRx, kFind}) std::filesystem::remove(ui.root().path(f));
        if (c.stored_tx) ui.root().write(kTx, c.stored_tx);
        auto r = client->post("/settings", c.body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << c.body;
        EXPECT_EQ(ui.root().read(kTx), std::string(c.tx) + "\n") << c.body;
        EXPECT_EQ(ui.root().read(kRx), std::string(c.rx) + "\n") << c.body;
        EXPECT_EQ(ui.root().read(kFind), std::string(c.find) + "\n") << c.body;
        EXPECT_EQ(message_of(r), "NDI settings saved.") << c.body;
        EXPECT_FALSE(message_is_error(r)) << c.body;
    }
}

// The send settings and the display's file are left out on purpose: if rendering the page wrote
// either, it would exist afterwards.
TEST_F(Settings, PageShowsStoredValuesAndAGetWritesNothing) {
    ui.root().write(kRx, "{\"Rxpm\":\"UDP\"}\n");
    ui.root().write(kFind, "{\"NDIDisServ\":\"NDIDisServEn\",\"NDIDisServIP\":\"10.0.0.9\"}\n");
    ui.root().write("/etc/quillon-shortname", "studio camera");
    ui.root().write("/etc/quillon-led-display-brightness", "high");
    auto r = client->get("/settings");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(attribute_of(r->body, "rxpm", "data-current"), "UDP");
    EXPECT_EQ(attribute_of(r->body, "ndidisserv", "data-current"), "NDIDisServEn");
    EXPECT_EQ(attribute_of(r->body, "ndidisservip", "value"), "10.0.0.9");
    // A GET shows the name in capitals and cut to seven characters, so "studio camera" becomes
    // "STUDIO " with the space as the seventh.
    EXPECT_EQ(attribute_of(r->body, "short_name", "value"), "STUDIO ");
    EXPECT_EQ(attribute_of(r->body, "brightness", "data-current"), "high");
    EXPECT_FALSE(ui.root().exists(kTx));
    EXPECT_FALSE(ui.root().exists("/tmp/quillon-led-display"));
    // An unknown button only renders too.
    client->post("/settings", "button=Misc&short_name=x");
    // The post said Misc, not misc: the button's value counts with its exact case, so the name x
    // was not stored.
    EXPECT_EQ(ui.root().read("/etc/quillon-shortname"), "studio camera");
}

TEST_F(Settings, DisplayNameAndBrightnessGoToTheirFilesAndTheDisplay) {
    const struct {
        std::string body;
        const char* name_file;   // nullptr: not written
        // An empty string is not the same as nullptr here. The third case posts no brightness and
        // expects the file to exist with nothing in it.
        const char* brightness;  // nullptr: not written
        // The brightness message is the one left at the end: low gives 30, high gives 100 and no
        // choice gives 65.
        const char* display;     // last message to the display
        const char* shown;       // display name on the page
        const char* message;
    } cases[] = {
        {"button=misc&short_name=Studio+Left&brightness=low", "Studio Left", "low",
         R"({"action":"brightness","value":30})", "Studio ", "Display name and brightness saved."},
        {"button=misc&short_name=Cam&brightness=high", "Cam", "high",
         R"({"action":"brightness","value":100})", "Cam", "Display name and brightness saved."},
        {"button=misc&short_name=Cam", "Cam", "", R"({"action":"brightness","value":65})", "Cam",
         "Display name and brightness saved."},
        {"button=misc&short_name=&brightness=low", nullptr, nullptr, nullptr, "CAM 1",
         "Shortname cannot be empty!"},
    };
    for (const auto& c : cases) {
        // The last case expects none of these files and the name "CAM 1", which holds only if
        // nothing is left from the case before.
        for (const char* f : {"/etc/quillon-shortname", "/etc/quillon-led-display-brightness",
                              "/tmp/quillon-led-display"})
            std::filesystem::remove(ui.root().path(f));
        auto r = client->post("/settings", c.body);
        ASSERT_EQ(r->status, 200) << c.body;
        EXPECT_EQ(message_of(r), c.message) << c.body;
        EXPECT_EQ(attribute_of(r->body, "short_name", "value"), c.shown) << c.body;
        const struct {
            const char* path;
            const char* expected;
        } files[] = {{"/etc/quillon-shortname", c.name_file},
                     {"/etc/quillon-led-display-brightness", c.brightness},
                     {"/tmp/quillon-led-display", c.display}};
        for (const auto& f : files) {
            // Stops the test on a mismatch, so the read below only meets a file that exists.
            ASSERT_EQ(ui.root().exists(f.path), f.expected != nullptr) << c.body << " " << f.path;
            if (f.expected == nullptr) continue;
            EXPECT_EQ(ui.root().read(f.path), f.expected) << c.body << " " << f.path;
            EXPECT_EQ(mode_of(f.path), 0600u) << f.path;
        }
    }
}

// A successful post leaves the brightness message in the display's file, which hides the name sent
// before it. Making the brightness fail is what lets this test see the name.
TEST_F(Settings, TheDisplayIsToldTheNameCutToSevenBytes) {
    // Brightness cannot be stored (a folder stands in its way): the refresh
    // message stays, and the page says what was not stored.
    std::filesystem::create_directories(ui.root().path("/etc/quillon-led-display-brightness"));
    // "Kamera\xc3\xa4" is 8 bytes; 7 cut the last character in two.
    auto r = client->post("/settings", "button=misc&short_name=Kamera%C3%A4&brightness=low");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(ui.root().read("/etc/quillon-shortname"), "Kamera\xc3\xa4");
    // The file with the name keeps all 8 bytes. The display's 7 are "Kamera" and \xc3, which is no
    // character without its second byte, so the message carries the replacement character, written
    // as an escape.
    EXPECT_EQ(ui.root().read("/tmp/quillon-led-display"),
              R"({"action":"refresh","name":"Kamera\ufffd"})");
    EXPECT_EQ(message_of(r), "Could not store the brightness. Saved: display name.");
    EXPECT_THAT(ui.log(), HasSubstr("Could not change brightness"));
}

TEST_F(Settings, AFailedWriteIsReportedNotShownAsStored) {
    // A folder cannot be replaced by a file, and unlike permission bits it also stops a test run
    // as root.
    std::filesystem::create_directories(ui.root().path(kRx));
    auto r = client->post("/settings", "button=multicast_settings&rxpm=Multicast&txpm=UDP");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r),
              "Could not store the NDI receive settings. Saved: NDI send settings, NDI discovery "
              "settings.");
    EXPECT_TRUE(message_is_error(r));
    // The send settings are stored although the receive settings failed: one failed file does not
    // hold back the others.
    EXPECT_EQ(ui.root().read(kTx), R"({"Txmcttl":"","Txnetmask":"","Txnetprefix":"","Txpm":"UDP"})"
                                   "\n");
    // The receive file's folder still stands, so with these two all three writes fail and the
    // message has no "Saved:" part. The files have to go first, since a folder cannot be made over
    // a file.
    for (const char* f : {kTx, kFind}) {
        std::filesystem::remove(ui.root().path(f));
        std::filesystem::create_directories(ui.root().path(f));
    }
    r = client->post("/settings", "button=multicast_settings&rxpm=UDP");
    EXPECT_EQ(message_of(r),
              "Could not store the NDI send settings, the NDI receive settings and the NDI "
              "discovery settings.");
    std::filesystem::create_directories(ui.root().path("/etc/quillon-shortname"));
    r = client->post("/settings", "button=misc&short_name=Left&brightness=low");
    EXPECT_EQ(message_of(r), "Could not store the display name. Saved: brightness.");
    EXPECT_TRUE(message_is_error(r));
    // The page shows the name in effect, not the posted "Left", which was never stored.
    EXPECT_EQ(attribute_of(r->body, "short_name", "value"), "CAM 1");
    EXPECT_EQ(ui.root().read("/etc/quillon-led-display-brightness"), "low");
}
