// The reboot and soft-reboot pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "webui_fixture.h"

using namespace webui_test;

namespace {

// Drives the reboot pages against a scripted systemctl, once with a start that fails and once with
// one that succeeds. Page answers, redirects and the number of recorded calls together show
// whether the server took a reboot as under way. Calls are counted by this exact argument list.
constexpr const char* kStart = R"(["start","QuillonRebootRequest"])";

class Reboot : public LoggedInTest {};

}  // namespace

TEST_F(Reboot, AFailedStartIsShownAndLocksNothing) {
    ui.answer("systemctl", "", 1, "QuillonRebootRequest");
    start_and_login();
    auto r = client->post("/reboot", "");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not restart the device.");
    EXPECT_TRUE(message_is_error(r));
    EXPECT_TRUE(ui.logged("Could not start reboot request (exit status 1)"));
    // After a failed start the dashboard must still answer 200 and not redirect to /reboot.
    EXPECT_EQ(client->get("/dashboard")->status, 200);
    // The next try starts the unit again.
    ui.answer("systemctl", "", 0, "QuillonRebootRequest");
    EXPECT_EQ(message_of(client->get("/reboot")),
              "The device is restarting. Log in again once it is back.");
    // One call comes from the failed POST and one from the GET, which starts the unit too.
    EXPECT_EQ(count_calls("systemctl", kStart), 2u);
}

TEST_F(Reboot, AStartedRebootLeadsEveryPageToTheRebootPageOnce) {
    std::filesystem::create_symlink(
        std::string(QUILLON_SOURCE_DIR) + "/standins/system/reboot-request-unit",
        ui.root().path("/var/standin/systemctl.run.QuillonRebootRequest"));
    start_and_login();
    EXPECT_EQ(client->get("/reboot")->status, 200);
    EXPECT_EQ(client->get("/dashboard")->get_header_value("Location"), "/reboot");
    EXPECT_EQ(client->get("/settings")->get_header_value("Location"), "/reboot");
    EXPECT_EQ(client->get("/soft-reboot")->status, 200);
    EXPECT_EQ(client->get("/reboot")->status, 200);
    // Neither /soft-reboot nor the second visit to /reboot may start the unit again.
    EXPECT_EQ(count_calls("systemctl", kStart), 1u);
    // The reboot unit recorded the one request.
    const std::string requests = ui.root().read("/var/reboot/requests");
    EXPECT_THAT(requests, testing::EndsWith(" reboot requested\n"));
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1);
}
