// Changing the password on the settings page: the checks in their order, the
// stored hash, and logging in afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "auth/password.h"
#include "webui_fixture.h"

using namespace webui_test;

namespace {

class PasswordChange : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        stored_ = ui.root().read("/etc/quillon-passwd");
        start_and_login();
    }
    bool unchanged() { return ui.root().read("/etc/quillon-passwd") == stored_; }
    std::string change(const std::string& current, const std::string& next,
                       const std::string& repeated) {
        auto r = client->post("/settings", "button=passwd&auth_password=" + current +
                                               "&auth_password0=" + next +
                                               "&auth_password1=" + repeated);
        return r && r->status == 200 ? message_of(r) : "no page";
    }
    bool stored_matches(const std::string& password) {
        return webui::bcrypt_matches(password, ui.root().read("/etc/quillon-passwd"));
    }

    static constexpr const char* kPassword = "letmein1";
    std::string stored_;
};

}  // namespace

TEST_F(PasswordChange, RefusesInTheOrderOfItsChecks) {
    const struct {
        const char* current;
        const char* next;
        const char* repeated;
        const char* message;
    } cases[] = {
        {"wrong-pass", "short", "short", "Current password invalid."},
        {kPassword, "six666", "six666", "New password has to be at least 7 characters long."},
        {kPassword, "seven77", "seven78", "New passwords don't match"},
        {"", "seven77", "seven77", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(change(c.current, c.next, c.repeated), c.message) << c.next;
        EXPECT_TRUE(unchanged()) << c.next;
    }
    // The page after a refusal shows every setting, not a blank form.
    ui.root().write("/etc/quillon-ndinet-rx-settings.json", "{\"Rxpm\":\"UDP\"}\n");
    auto r = client->post("/settings", "button=passwd&auth_password=wrong-pass");
    EXPECT_EQ(attribute_of(r->body, "rxpm", "data-current"), "UDP");
    EXPECT_EQ(attribute_of(r->body, "short_name", "value"), "CAM 1");
}

TEST_F(PasswordChange, TheNewPasswordLogsInAndTheOldOneNoLonger) {
    // Three characters of three bytes each: 9 bytes pass the length check.
    const std::string next = "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac";
    const std::string encoded = "%E2%82%AC%E2%82%AC%E2%82%AC";
    EXPECT_EQ(change(kPassword, encoded, encoded), "Password changed!");

    const std::string hash = ui.root().read("/etc/quillon-passwd");
    EXPECT_EQ(hash.size(), 60u);
    EXPECT_EQ(hash.substr(0, 7), "$2a$12$");
    EXPECT_TRUE(stored_matches(next));
    EXPECT_EQ(mode_of("/etc/quillon-passwd"), 0600u);

    Client other(ui.port());
    EXPECT_FALSE(other.login(kPassword));
    EXPECT_TRUE(other.login(next));
    // The browser that changed it stays logged in.
    EXPECT_EQ(client->get("/dashboard")->status, 200);
}

TEST_F(PasswordChange, ReplacesAFileOthersCouldReadWithAPrivateOne) {
    chmod(ui.root().path("/etc/quillon-passwd").c_str(), 0644);
    EXPECT_EQ(change(kPassword, "seven77", "seven77"), "Password changed!");
    EXPECT_EQ(mode_of("/etc/quillon-passwd"), 0600u);
    EXPECT_TRUE(stored_matches("seven77"));
}

TEST_F(PasswordChange, GuessingTheCurrentPasswordIsHeldBackLikeALogin) {
    // Five free guesses, then each guess waits out the hold the one before
    // earned (1, 2 and 4 s), so every guess is checked however long a request
    // takes here; the last one earns a hold of 8 s.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(change("guess" + std::to_string(i), "seven77", "seven77"),
                  "Current password invalid.");
        if (i >= 4 && i < 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100 << (i - 4)));
    }
    // Held back now: the right one is refused unchecked too.
    EXPECT_EQ(change(kPassword, "seven77", "seven77"), "Current password invalid.");
    EXPECT_TRUE(unchanged());
}
