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

// Passwords are taken from a posted body only: one in an address stays in the
// browser's history and in logs along the way, and a typed address passes the
// cross-site check. Such a password changes nothing, logs in nobody and is
// never logged, even with every request logged.
TEST(PasswordInAddress, ChangesNothingLogsInNobodyAndIsNotLogged) {
    WebUi ui;
    ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1"));
    const std::string stored = ui.root().read("/etc/quillon-passwd");
    ui.start({"-v", "1"});
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    const std::string all_in_query =
        "/settings?button=passwd&auth_password=letmein1&auth_password0=Stolen-Pw1&"
        "auth_password1=Stolen-Pw1";
    auto get = client.get(all_in_query);
    ASSERT_EQ(get->status, 200);
    EXPECT_EQ(message_of(get), "");
    auto post = client.post(all_in_query, "button=passwd");
    ASSERT_EQ(post->status, 200);
    EXPECT_EQ(message_of(post), "");
    // The current password posted, the new ones in the address: none given.
    auto mixed = client.post("/settings?auth_password0=Stolen-Pw1&auth%5Fpassword1=Stolen-Pw1",
                             "button=passwd&auth_password=letmein1");
    EXPECT_EQ(message_of(mixed), "New password has to be at least 7 characters long.");
    EXPECT_EQ(ui.root().read("/etc/quillon-passwd"), stored);

    Client stranger(ui.port());
    auto login = stranger.get("/login?auth_password=letmein1");
    ASSERT_EQ(login->status, 200);
    EXPECT_EQ(message_of(login), "Enter password");
    EXPECT_TRUE(set_cookies(login).size() == 1 &&
                set_cookies(login)[0].rfind("QuillonSession=;", 0) == 0)
        << "no session given";

    ASSERT_TRUE(ui.logged("/login?auth_password=***")) << ui.log();
    const std::string log = ui.log();
    EXPECT_THAT(log, testing::HasSubstr("&auth_password0=***&auth_password1=***"));
    EXPECT_THAT(log, testing::HasSubstr("auth%5Fpassword1=***"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("Stolen-Pw1")));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("letmein1")));
}
