// Logging in and out against the stored password, the installation's default
// and the safety rules around them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;

namespace {

enum class Stored { hash, hash_with_newline, des_crypt, empty_file, missing_with_default, missing };

void store(WebUi& ui, Stored how, const std::string& password) {
    const std::string hash = cheap_hash(password);
    switch (how) {
        case Stored::hash:
            ui.root().write("/etc/quillon-passwd", hash);
            break;
        case Stored::hash_with_newline:
            ui.root().write("/etc/quillon-passwd", hash + "\n");
            break;
        case Stored::des_crypt:
            ui.root().write("/etc/quillon-passwd", "ga3B1/aPyo5qQ");
            break;
        case Stored::empty_file:
            ui.root().write("/etc/quillon-passwd", "");
            break;
        case Stored::missing_with_default:
            ui.root().write("/etc/quillon-default-passwd", hash + "\n");
            break;
        case Stored::missing:
            break;
    }
}

}  // namespace

TEST(Login, ComparesWithTheStoredHash) {
    const struct {
        Stored stored;
        std::string password;
        bool logged_in;
        const char* message;
    } cases[] = {
        {Stored::hash, "studio-pass", true, ""},
        {Stored::hash, "studio-pasS", false, "Password invalid"},
        {Stored::hash, "", false, "Enter password"},
        {Stored::hash_with_newline, "studio-pass", false, "Password invalid"},
        {Stored::des_crypt, "x", false, "Password invalid"},
        {Stored::empty_file, "studio-pass", false, "Password invalid"},
        {Stored::missing_with_default, "studio-pass", true, ""},
        {Stored::missing_with_default, "wrong-pass", false, "Password invalid"},
        {Stored::missing, "studio-pass", false, "Password invalid"},
        {Stored::missing, "", false, "Enter password"},
    };
    for (const auto& c : cases) {
        WebUi ui;
        store(ui, c.stored, "studio-pass");
        ui.start();
        Client client(ui.port());
        auto r = client.post("/login", "auth_password=" + c.password);
        ASSERT_TRUE(r);
        const std::string what = std::to_string(static_cast<int>(c.stored)) + "/" + c.password;
        if (c.logged_in) {
            EXPECT_EQ(r->status, 302) << what;
            EXPECT_EQ(r->get_header_value("Location"), "/dashboard") << what;
            EXPECT_EQ(client.get("/dashboard")->status, 200) << what;
        } else {
            EXPECT_EQ(r->status, 200) << what;
            EXPECT_EQ(message_of(r), c.message) << what;
            // Asking for the password is no error; a wrong one is.
            EXPECT_EQ(message_is_error(r), c.message == std::string("Password invalid")) << what;
            EXPECT_EQ(client.get("/dashboard")->status, 302) << what;
        }
    }
}

// Whoever holds the device learns from the log why nobody gets in: one line
// per state of the file, naming it and the fault, never what it holds.
TEST(Login, AnUnusablePasswordFileIsLoggedOnceUntilItChanges) {
    const std::string hash = cheap_hash("studio-pass");
    const char* const kDes = "ga3B1/aPyo5qQ";
    WebUi ui;
    const std::string path = ui.root().path("/etc/quillon-passwd");
    const std::string line_break = "Password file " + path +
                                   " cannot be used: it ends with a line break after the hash. "
                                   "Every login fails";
    const std::string short_file =
        "Password file " + path + " cannot be used: it holds 13 bytes where a bcrypt hash has 60.";
    ui.root().write("/etc/quillon-passwd", hash + "\n");
    ui.start();
    Client client(ui.port());
    EXPECT_EQ(message_of(client.post("/login", "auth_password=studio-pass")), "Password invalid");
    // Every showing of the login page reads the file.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(client.get("/login")->status, 200);
    ui.root().write("/etc/quillon-passwd", kDes);
    client.get("/login");
    client.get("/login");
    ui.root().write("/etc/quillon-passwd", "");
    client.get("/login");
    // The log is written in the order of the requests: once the last file is
    // told, all that the earlier ones caused is in.
    const std::optional<std::size_t> told =
        ui.process().wait_for(path + " cannot be used: it is empty.", 30s);
    ASSERT_TRUE(told) << ui.log();
    const std::string log = ui.log();
    for (const std::string& line : {line_break, short_file}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << line << "\n" << log;
    }

    // A usable file in between: the same fault coming back is told again.
    ui.root().write("/etc/quillon-passwd", hash);
    client.get("/login");
    ui.root().write("/etc/quillon-passwd", hash + "\n");
    client.get("/login");
    EXPECT_TRUE(ui.process().wait_for(line_break, 30s, *told)) << ui.log();
    for (const std::string& secret : {hash.substr(7), std::string(kDes)})
        EXPECT_THAT(ui.log(), testing::Not(HasSubstr(secret)));
}

TEST(Login, SessionsAreSeparateAndEndAtLogout) {
    WebUi ui;
    store(ui, Stored::hash, "studio-pass");
    ui.start();
    Client first(ui.port()), second(ui.port());
    auto r = first.post("/login", "auth_password=studio-pass");
    ASSERT_TRUE(second.login("studio-pass"));

    // The deleting cookie of the front controller comes first; the new one stands.
    const std::vector<std::string> cookies = set_cookies(r);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0], "QuillonSession=; Max-Age=0; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_THAT(cookies[1], testing::MatchesRegex(
                                "QuillonSession=[a-zA-Z]{100}; Path=/; HttpOnly; SameSite=Strict"));
    EXPECT_NE(first.session(), second.session());

    const std::string first_session = first.session();
    auto out = first.get("/logout");
    EXPECT_EQ(out->status, 302);
    EXPECT_EQ(out->get_header_value("Location"), "/login");
    Client replay(ui.port());
    replay.set_session(first_session);
    EXPECT_EQ(replay.get("/dashboard")->status, 302);
    EXPECT_EQ(second.get("/dashboard")->status, 200);

    // A logout without a cookie is sent to the login page and changes nothing.
    Client stranger(ui.port());
    EXPECT_EQ(stranger.get("/logout")->get_header_value("Location"), "/login");
    EXPECT_EQ(second.get("/dashboard")->status, 200);
}

TEST(Login, AcceptsMultipartForms) {
    WebUi ui;
    store(ui, Stored::hash, "studio-pass");
    ui.start();
    httplib::Client raw("127.0.0.1", ui.port());
    const std::string self = "http://127.0.0.1:" + std::to_string(ui.port());
    auto r = raw.Post("/login", {{"Origin", self}},
                      httplib::MultipartFormDataItems{{"auth_password", "studio-pass", "", ""}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    // A password in the query is no posted password.
    auto q = raw.Post("/login?auth_password=studio-pass", {{"Origin", self}}, "",
                      "application/x-www-form-urlencoded");
    EXPECT_EQ(q->status, 200);
    EXPECT_EQ(message_of(q), "Enter password");
}

TEST(Login, HoldsBackAClientThatKeepsFailing) {
    WebUi ui;
    store(ui, Stored::hash, "studio-pass");
    ui.start();
    Client client(ui.port());
    // Five free guesses, then each guess waits out the hold the one before
    // earned (1, 2 and 4 s), so every guess is checked however long a request
    // takes here; the last one earns a hold of 8 s.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(message_of(client.post("/login", "auth_password=guess" + std::to_string(i))),
                  "Password invalid");
        if (i >= 4 && i < 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100 << (i - 4)));
    }
    // Held back now: even the right password is refused, with the same words.
    auto r = client.post("/login", "auth_password=studio-pass");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Password invalid");
}
