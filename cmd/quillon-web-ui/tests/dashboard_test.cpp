// The dashboard and the device information files it keeps up to date.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;

// Each test starts the server on a root of its own files, logs in with the password whose hash
// SetUp stored there, and asks for /dashboard. A request both renders the page and rewrites
// /etc/info.json and the about-settings file, so the tests compare the page text and the files
// read back after it. Versions, names, mode and fallback address come from files written under the
// root, while ui.answer and ui.answer_network stand in for what system commands report. The
// password file has to exist before the login, and the server has to run before the first call of
// client(), which takes its port.
class Dashboard : public testing::Test {
  protected:
    void SetUp() override { ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1")); }
    void start_and_login() {
        ui.start();
        ASSERT_TRUE(client().login("letmein1"));
    }
    // Made on first use because the port is known only once the server runs. Later calls give back
    // the same client, so requests after the login go out on the one that logged in.
    Client& client() {
        if (!client_) client_ = std::make_unique<Client>(ui.port());
        return *client_;
    }
    WebUi ui;
    // Declared after ui and so destroyed before it: the client goes while the server object still
    // exists.
    std::unique_ptr<Client> client_;
};

TEST_F(Dashboard, DeviceFilesWithNothingKnown) {
    start_and_login();
    auto page = client().get("/dashboard");
    ASSERT_EQ(page->status, 200);
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="version">development</dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="hwversion">development</dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="shortname">CAM 1</dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="video-input">unknown</dd>)"));
    // The whole text is compared, so the order of the keys, the missing blanks and the closing
    // line feed all count. An unknown address is "-" and an unknown host name "unknown"; neither
    // key is left out.
    EXPECT_EQ(ui.root().read("/etc/info.json"),
              R"({"DeviceName":"development","HostName":"unknown","IPAddress":"-","chInfo":[)"
              R"({"ChNum":1,"Mode":"Encode","Status":"active","Stream":""},)"
              R"({"ChNum":2,"Mode":"Encode","Status":"active","Stream":""}]})"
              "\n");
    EXPECT_EQ(ui.root().read("/etc/quillon-ndinet-about-settings.json"),
              R"({"FallbackIP":"-","FirmwareVersion":"development","Format":"CAM 1",)"
              R"("GateWay":"-","HardwareVersion":"development","HostName":"unknown",)"
              R"("IPAddress":"-","MCUVersion":"None","NetworkConfigMethod":"dhcp",)"
              R"("NetworkMask":"-","SerialNumber":"","Status":""})"
              "\n");
    struct stat st {};
    ASSERT_EQ(stat(ui.root().path("/etc/info.json").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. Under a
    // mask of 0022 the expected mode stays 0644, under 0077 it becomes 0600.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(Dashboard, DeviceFilesFromVersionsNameModeAndNetwork) {
    ui.root().write("/etc/quillon-firmware-version", "1.2.3\n");
    ui.root().write("/etc/quillon-hardware-version", "QD-2\n");
    ui.root().write("/etc/quillon-mcu-version", "m7\n");
    // Thirteen characters, of which the page and the about file show the first seven in capitals:
    // "STUDIO " with its blank.
    ui.root().write("/etc/quillon-shortname", "studio camera");
    ui.root().write("/etc/quillon-device-settings.json", R"({"mode":"Decode"})");
    ui.root().write("/etc/quillon-net-fallback.json",
                    R"({"address":"192.168.123.5","mask":"255.255.255.0","timeout":"25"})");
    ui.answer_network("10.0.0.5", "device.local");
    ui.answer("systemctl", "active\n", 0, "QuillonRunner");
    start_and_login();
    auto page = client().get("/dashboard");
    // The page escaping shows a line feed as a blank.
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="version">1.2.3 </dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="shortname">STUDIO </dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="engine-status">active </dd>)"));
    // Inside the raw string \n is a backslash and an n, the JSON escape of the line feed kept from
    // the hardware version file. The host name loses its domain: device.local becomes device.
    EXPECT_EQ(ui.root().read("/etc/info.json"),
              R"({"DeviceName":"QD-2\n","HostName":"device","IPAddress":"10.0.0.5","chInfo":[)"
              R"({"ChNum":1,"Mode":"Decode","Status":"active","Stream":""},)"
              R"({"ChNum":2,"Mode":"Decode","Status":"active","Stream":""}]})"
              "\n");
    // The firmware version, the MCU version and the engine status appear here without the line
    // feed they were given, while the hardware version keeps its own.
    EXPECT_EQ(ui.root().read("/etc/quillon-ndinet-about-settings.json"),
              R"({"FallbackIP":"192.168.123.5","FirmwareVersion":"1.2.3","Format":"STUDIO ",)"
              R"("GateWay":"10.0.0.1","HardwareVersion":"QD-2\n","HostName":"device",)"
              R"("IPAddress":"10.0.0.5","MCUVersion":"m7","NetworkConfigMethod":"dhcp",)"
              R"("NetworkMask":"-","SerialNumber":"","Status":"active"})"
              "\n");
}

TEST_F(Dashboard, MissingVersionFilesAreLoggedOnce) {
    start_and_login();
    // Logging at each request would give nine lines, three files times three requests; the count
    // below must stay at three.
    for (int i = 0; i < 3; ++i) client().get("/dashboard");
    ASSERT_TRUE(ui.logged("Handling request: dashboardHandler"));
    const std::string log = ui.log();
    std::size_t lines = 0;
    for (std::size_t at = 0;
         (at = log.find("Could not read version file", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << "once for each of the three files";
}

TEST_F(Dashboard, OperatingModeFallsBackToEncode) {
    start_and_login();
    // In turn: an empty mode, no mode at all, a number instead of a string, an array instead of an
    // object, and text that does not parse. The file changes while the server runs.
    for (const char* settings :
         {R"({"mode":""})", R"({"videoinput":"x"})", R"({"mode":3})", R"(["mode"])", "not json"}) {
        ui.root().write("/etc/quillon-device-settings.json", settings);
        client().get("/dashboard");
        EXPECT_THAT(ui.root().read("/etc/info.json"), HasSubstr(R"("Mode":"Encode")")) << settings;
    }
}

TEST_F(Dashboard, StatusAddressesFollowTheHostHeader) {
    ui.root().write("/etc/quillon-net-fallback.json",
                    R"({"address":"192.168.123.5","mask":"255.255.255.0","timeout":"25"})");
    ui.answer_network("10.0.0.5", "device.local");
    start_and_login();
    // Reached by its fallback address, the page must point back to that address and offer no
    // backup. Reached by name, it gives the current address first and the fallback second. The
    // port in the Host header is dropped for 6790.
    auto by_address = client().get("/dashboard", {{"Host", "192.168.123.5:8080"}});
    EXPECT_THAT(by_address->body,
                HasSubstr(R"(data-ws-primary="ws://192.168.123.5:6790" data-ws-backup="")"));
    auto by_name = client().get("/dashboard", {{"Host", "device.local:8080"}});
    EXPECT_THAT(by_name->body, HasSubstr(R"(data-ws-primary="ws://10.0.0.5:6790" )"
                                         R"(data-ws-backup="ws://192.168.123.5:6790")"));
}

TEST_F(Dashboard, RestartsTheVideoEngineOnRequest) {
    start_and_login();
    client().get("/dashboard");
    // Checked before the first post, as showing the page must not restart anything.
    EXPECT_THAT(ui.calls("systemctl"),
                testing::Not(testing::Contains(R"(["restart","QuillonRunner"])")));
    EXPECT_EQ(message_of(client().post("/dashboard", "request-video-restart=restart")),
              "Video engine restarted.");
    // From here systemctl fails for the engine with status 3, which hits both the restart and the
    // status query of the page, hence the two log lines expected below. The request itself still
    // ends with 200, and the failure is told in the message.
    ui.answer("systemctl", "", 3, "QuillonRunner");
    auto r = client().post("/dashboard", "request-video-restart=restart");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not restart the video engine (exit status 3).");
    EXPECT_TRUE(message_is_error(r));
    EXPECT_THAT(ui.calls("systemctl"), testing::Contains(R"(["restart","QuillonRunner"])"));
    EXPECT_TRUE(ui.logged("Could not restart QuillonRunner (exit status 3)")) << ui.log();
    EXPECT_TRUE(ui.logged("Could not get engine status (exit status 3)")) << ui.log();
}
