// The reboot and soft-reboot pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "webui_fixture.h"

using namespace webui_test;

namespace {

std::size_t starts_of_reboot(WebUi& ui) {
    std::size_t n = 0;
    for (const std::string& c : ui.calls("systemctl"))
        n += c == R"(["start","QuillonRebootRequest"])";
    return n;
}

}  // namespace

TEST(Reboot, AFailedStartIsShownAndLocksNothing) {
    WebUi ui;
    ui.root().write("/etc/quillon-default-passwd", cheap_hash("studio-pass"));
    ui.answer("systemctl", "", 1, "QuillonRebootRequest");
    ui.start();
    Client client(ui.port());
    ASSERT_TRUE(client.login("studio-pass"));
    auto r = client.post("/reboot", "");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not restart the device.");
    EXPECT_TRUE(ui.logged("Could not start reboot request (exit status 1)"));
    EXPECT_EQ(client.get("/dashboard")->status, 200);
    // The next try starts the unit again.
    ui.answer("systemctl", "", 0, "QuillonRebootRequest");
    EXPECT_EQ(message_of(client.get("/reboot")),
              "The device is restarting. Log in again once it is back.");
    EXPECT_EQ(starts_of_reboot(ui), 2u);
}

TEST(Reboot, AStartedRebootLeadsEveryPageToTheRebootPageOnce) {
    WebUi ui;
    ui.root().write("/etc/quillon-default-passwd", cheap_hash("studio-pass"));
    ui.root().write("/var/standin/systemctl.exec.start.QuillonRebootRequest",
                    testing_support::built_program("platform/units/quillon-reboot-request") + "\n");
    ui.start();
    Client client(ui.port());
    ASSERT_TRUE(client.login("studio-pass"));
    EXPECT_EQ(client.get("/reboot")->status, 200);
    EXPECT_EQ(client.get("/dashboard")->get_header_value("Location"), "/reboot");
    EXPECT_EQ(client.get("/settings")->get_header_value("Location"), "/reboot");
    EXPECT_EQ(client.get("/soft-reboot")->status, 200);
    EXPECT_EQ(client.get("/reboot")->status, 200);
    EXPECT_EQ(starts_of_reboot(ui), 1u);
    // The reboot unit recorded the one request.
    std::string requests;
    for (int i = 0; i < 200 && requests.empty(); ++i) {
        if (ui.root().exists("/var/reboot/requests"))
            requests = ui.root().read("/var/reboot/requests");
        if (requests.empty()) std::this_thread::sleep_for(50ms);
    }
    EXPECT_THAT(requests, testing::EndsWith(" reboot requested\n"));
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1);
}
