// The front controller: its gates, page titles, templates read per request,
// static files, the cross-site check and the start-up and log options.
#include "server/front_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;
using testing::Not;
using webui::Gate;

// Tests the front controller's decisions first as a plain function of path, session, reboot and
// update, then over HTTP against a running server. The fixture writes the password file and only
// then starts the server; its tests log in through Client. Test and server share state through
// files under ui.root(), so a test plants a lock, a template or a password there and later reads
// back what a request changed. The log and the recorded command calls show effects that a response
// does not. Tests of start-up options or of a failed start make their own WebUi instead of using
// the fixture.
TEST(FrontGate, DecidesInTheGivenOrder) {
    // Rows that differ in one flag fix the precedence. Without a session /dashboard goes to the
    // login even while a reboot is pending, but /login itself then goes to the reboot page. With a
    // session, reboot wins over update. An update alone leaves /login open to someone not logged
    // in.
    const struct {
        const char* path;
        bool session, reboot, update;
        Gate gate;
    } cases[] = {
        {"/dashboard", false, false, false, Gate::login_redirect},
        {"/no-such-page", false, false, false, Gate::login_redirect},
        {"/logout", false, false, false, Gate::login_redirect},
        {"/login", false, false, false, Gate::page},
        {"/login2", false, false, false, Gate::not_found},
        {"/login", true, false, false, Gate::dashboard_redirect},
        {"/no-such-page", true, false, false, Gate::not_found},
        {"/dashboard", true, false, false, Gate::page},
        {"/", true, false, false, Gate::page},
        {"/network", true, true, false, Gate::reboot_redirect},
        {"/login", false, true, false, Gate::reboot_redirect},
        {"/dashboard", false, true, false, Gate::login_redirect},
        {"/dashboard", true, true, true, Gate::reboot_redirect},
        {"/dashboard", true, false, true, Gate::update_redirect},
        {"/logout", true, false, true, Gate::update_redirect},
        {"/login", false, false, true, Gate::page},
    };
    // The braces fill the argument by position: path, session, reboot, update. The three flags are
    // all bool, so swapping two of them would still compile and only these rows would show it.
    for (const auto& c : cases)
        EXPECT_EQ(webui::front_gate({c.path, c.session, c.reboot, c.update}), c.gate)
            << c.path << " session=" << c.session << " reboot=" << c.reboot
            << " update=" << c.update;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test works with its own WebUi
// and must log in for itself.
class FrontController : public testing::Test {
  protected:
    void SetUp() override {
        // Written before the start, so the hash is in place by the time the server runs; the
        // logins below use this same password.
        ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1"));
        ui.start();
    }
    WebUi ui;
};

TEST_F(FrontController, AnswersEachPathBySessionAndUpdateLock) {
    // The login redirect keeps the folder of the path asked for: /a/b loses its last part and
    // gives /a/login, while /no-such-page gives /login. An empty location means that no Location
    // header is expected, as httplib returns an empty string for a missing one.
    const struct {
        const char* path;
        bool session, update;
        int status;
        const char* location;
    } cases[] = {
        {"/dashboard", false, false, 302, "/login"},
        {"/", false, false, 302, "/login"},
        {"/no-such-page", false, false, 302, "/login"},
        {"/a/b", false, false, 302, "/a/login"},
        {"/logout", false, false, 302, "/login"},
        {"/login2", false, false, 404, ""},
        {"/login", false, false, 200, ""},
        {"/login", true, false, 302, "/dashboard"},
        {"/no-such-page", true, false, 404, ""},
        {"/dashboard", true, false, 200, ""},
        {"/network", true, false, 200, ""},
        {"/dashboard", true, true, 302, "/update-progress"},
        {"/network", true, true, 302, "/update-progress"},
        {"/login", false, true, 200, ""},
    };
    // One login serves the whole table: rows with a session borrow its cookie, so the session must
    // outlive all the requests, those under the update lock included.
    Client user(ui.port());
    ASSERT_TRUE(user.login("letmein1"));
    for (const auto& c : cases) {
        // The lock file outlasts a request, so each row sets or clears it for itself and does not
        // depend on the row before. Removing a file that is not there is no error.
        if (c.update)
            ui.root().write("/tmp/quillon-update-lock", "");
        else
            std::filesystem::remove(ui.root().path("/tmp/quillon-update-lock"));
        // A fresh client for each row, so that a row without a session cannot carry one over from
        // an earlier row.
        Client client(ui.port());
        if (c.session) client.set_session(user.session());
        const auto r = client.get(c.path);
        // Stops the test here when no response came, because the lines below dereference the
        // result.
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path << " session=" << c.session;
        EXPECT_EQ(r->get_header_value("Location"), c.location) << c.path;
        const std::vector<std::string> cookies = set_cookies(r);
        // A request with a live session gets no cookie at all, so visiting pages neither renews
        // nor replaces it. Without one, each answer, even a 404 or the login page, tells the
        // browser to drop the cookie: Max-Age=0 expires it at once.
        if (c.session) {
            EXPECT_TRUE(cookies.empty()) << c.path;
        } else {
            ASSERT_EQ(cookies.size(), 1u) << c.path;
            EXPECT_EQ(cookies[0], "QuillonSession=; Max-Age=0; Path=/; HttpOnly; SameSite=Strict");
        }
        if (c.status == 404) {
            EXPECT_EQ(r->body, "404 page not found\n");
        }
    }
}

// Anyone may leave something at the lock's name in /tmp: only a plain file of
// the server's own user, as it and the update runner make it, holds the pages.
TEST_F(FrontController, OnlyTheServersOwnLockFileHoldsThePages) {
    namespace fs = std::filesystem;
    // The full path on the host, for the calls that go straight to the file system;
    // ui.root().write() takes the path as seen inside the root.
    const std::string lock = ui.root().path("/tmp/quillon-update-lock");
    // The link's target exists and is made just as the valid lock is, so that row can fail to hold
    // the pages only because the lock's name is a link.
    ui.root().write("/tmp/own-file", "");
    const struct {
        const char* what;
        std::function<void()> plant;
        bool holds;
    } cases[] = {
        {"the server's own file", [&] { ui.root().write("/tmp/quillon-update-lock", ""); }, true},
        {"a link to a file of the server's user",
         [&] { fs::create_symlink(ui.root().path("/tmp/own-file"), lock); }, false},
        {"a link to nothing", [&] { fs::create_symlink(ui.root().path("/tmp/none"), lock); },
         false},
        {"a folder", [&] { fs::create_directory(lock); }, false},
        {"another user's file",
         [&] {
             ui.root().write("/tmp/quillon-update-lock", "");
             // Giving a file to another user needs root privileges, so this row fails without
             // them. ASSERT_EQ returns from the lambda only: the loop goes on to the request even
             // after a failure here.
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         },
         false},
    };
    Client user(ui.port());
    ASSERT_TRUE(user.login("letmein1"));
    for (const auto& c : cases) {
        // Clears whatever the last row planted, a folder included. A link is removed itself and
        // not followed, so /tmp/own-file stays.
        fs::remove_all(lock);
        c.plant();
        const auto r = user.get("/dashboard");
        ASSERT_TRUE(r) << c.what;
        // The user is logged in throughout, so a lock that does not count must give the page
        // itself, 200 with no Location.
        EXPECT_EQ(r->status, c.holds ? 302 : 200) << c.what;
        EXPECT_EQ(r->get_header_value("Location"), c.holds ? "/update-progress" : "") << c.what;
    }
}

TEST_F(FrontController, TitlesComeFromTheTemplateName) {
    Client client(ui.port());
    // The same client asks before and after logging in, so the menu links that appear later are
    // due to the session alone.
    auto login = client.get("/login");
    EXPECT_THAT(login->body, HasSubstr("<title>Login - Quillon decoder</title>"));
    EXPECT_THAT(login->body, Not(HasSubstr("href=\"/network\"")));  // no menu before login
    ASSERT_TRUE(client.login("letmein1"));
    // The root path shows the dashboard's own heading: it serves that page directly instead of
    // redirecting to /dashboard.
    EXPECT_THAT(client.get("/")->body, HasSubstr("<h1>Dashboard</h1>"));
    auto network = client.get("/network");
    EXPECT_THAT(network->body, HasSubstr("<h1>Network</h1>"));
    EXPECT_THAT(network->body, HasSubstr("href=\"/logout\""));
}

TEST_F(FrontController, TemplatesAreReadForEveryRequest) {
    Client client(ui.port());
    const std::string login_file = ui.data_dir() + "/login.html";
    // Kept to put the page back at the end, once both the edited and the broken template have been
    // tried.
    const std::string original = ui.root().read("/webui-data/login.html");
    EXPECT_THAT(client.get("/login")->body, Not(HasSubstr("Edited between requests")));
    ui.root().write("/webui-data/login.html",
                    "{{%AUTOESCAPE context=\"HTML\"}}<p>Edited between requests {{Message}}</p>");
    auto edited = client.get("/login");
    EXPECT_EQ(edited->status, 200);
    // Compares the whole body: the AUTOESCAPE marker must leave no trace, {{Message}} must be
    // filled in, and nothing may be wrapped around the template.
    EXPECT_EQ(edited->body, "<p>Edited between requests Enter password</p>");

    // A broken template anywhere in the set spoils every page until mended.
    ui.root().write("/webui-data/broken.html", "{{%AUTOESCAPE context=\"HTML\"}}{{#Open}}");
    // The section opened in broken.html is never closed. The page asked for is /login, whose own
    // template is still valid, so the 500 comes from the other file.
    auto broken = client.get("/login");
    EXPECT_EQ(broken->status, 500);
    EXPECT_TRUE(ui.logged("broken.html: cannot be parsed")) << ui.log();
    std::filesystem::remove(ui.root().path("/webui-data/broken.html"));
    ui.root().write("/webui-data/login.html", original);
    // The server was not restarted, so this also shows that an earlier parse failure is not
    // remembered.
    EXPECT_EQ(client.get("/login")->status, 200);
}

TEST_F(FrontController, ServesStaticFilesWithoutSessionOrDeviceFiles) {
    Client client(ui.port());
    auto css = client.get("/static/style.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->body, ui.root().read("/webui-data/static/style.css"));
    EXPECT_EQ(client.get("/static/missing.css")->status, 404);
    // login.html does exist one level above the static folder, so this 404 means that the path was
    // not followed out of it, not that the file is absent.
    EXPECT_EQ(client.get("/static/../login.html")->status, 404);
    // Must stand before the /login request below, which creates the file; up to here only static
    // paths have been asked for.
    EXPECT_FALSE(ui.root().exists("/etc/info.json"));
    EXPECT_EQ(client.get("/staticstyle.css")->status, 302);  // a page path, not a static file
    client.get("/login");
    EXPECT_TRUE(ui.root().exists("/etc/info.json"));
}

TEST_F(FrontController, RefusesChangesFromOtherSites) {
    Client user(ui.port());
    ASSERT_TRUE(user.login("letmein1"));
    const std::string self = "http://127.0.0.1:" + std::to_string(ui.port());
    // Origin decides whenever it is sent: a foreign one is refused even beside a good Referer.
    // Referer counts only without an Origin, and a request with neither is refused. The port is
    // part of the match, so port 1 on the same address is foreign.
    const struct {
        httplib::Headers headers;
        int status;
    } cases[] = {
        {{{"Origin", "http://evil.example"}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Origin", "http://127.0.0.1:1"}}, 403},
        {{{"Origin", "http://evil.example"}, {"Referer", self + "/dashboard"}}, 403},
        {{{"Referer", "http://evil.example/dashboard"}}, 403},
        {{}, 403},
        {{{"Referer", self + "/dashboard"}}, 200},
        {{{"Origin", self}}, 200},
    };
    for (const auto& c : cases) {
        // A bare httplib client adds no Origin or Referer of its own, so the server sees just
        // those of the row.
        httplib::Client raw("127.0.0.1", ui.port());
        raw.set_read_timeout(120s);
        httplib::Headers headers = c.headers;
        // Each row carries a valid session, so a 403 can come only from the headers under test and
        // not from a missing login.
        headers.emplace("Cookie", "QuillonSession=" + user.session());
        auto r = raw.Post("/dashboard", headers, "request-video-restart=1",
                          "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << (c.headers.empty() ? "none" : c.headers.begin()->second);
    }
    // Only the two requests from the UI itself restarted the engine.
    EXPECT_THAT(ui.calls("systemctl"),
                testing::Contains(R"(["restart","QuillonRunner"])").Times(2));
}

// A request that changes something must come from a page of the server,
// whatever its method; methods no page serves change nothing either.
TEST_F(FrontController, StateChangesNeedThePagesOfTheServerWhateverTheMethod) {
    Client user(ui.port());
    ASSERT_TRUE(user.login("letmein1"));
    const std::string password = ui.root().read("/etc/quillon-passwd");
    const std::string self = "http://127.0.0.1:" + std::to_string(ui.port());
    const httplib::Headers foreign = {{"Origin", "http://evil.example"}};
    const httplib::Headers none;
    // Browsers send this value when the user opens an address directly, by typing it or from a
    // bookmark. It lets a changing GET through, but not together with a foreign Referer.
    const httplib::Headers typed = {{"Sec-Fetch-Site", "none"}};
    const httplib::Headers typed_from_elsewhere = {{"Sec-Fetch-Site", "none"},
                                                   {"Referer", "http://evil.example/"}};
    // The current password given here is the right one, so a refusal cannot be put down to a wrong
    // password.
    const std::string passwd =
        "/settings?button=passwd&auth_password=letmein1&auth_password0=stolen-pw&"
        "auth_password1=stolen-pw";
    const struct {
        const char* method;
        std::string target;
        const httplib::Headers* headers;
        int status;
    } cases[] = {
        {"GET", passwd, &foreign, 403},
        {"GET", passwd, &none, 403},
        {"GET", passwd, &typed_from_elsewhere, 403},
        {"HEAD", "/settings?button=misc&short_name=EVIL", &foreign, 403},
        {"GET", "/settings?button=misc&short_name=EVIL", &none, 403},
        {"GET", "/reboot", &foreign, 403},
        {"HEAD", "/reboot", &none, 403},
        {"DELETE", "/reboot", &foreign, 405},
        {"PUT", "/settings?button=misc&short_name=EVIL", &foreign, 405},
        {"PATCH", "/reboot", &foreign, 405},
        {"OPTIONS", "/reboot", &foreign, 405},
        {"GET", "/logout", &foreign, 403},
        // Reading needs no page of the server: a link from elsewhere, or a
        // bookmark.
        {"GET", "/settings", &foreign, 200},
        {"GET", "/dashboard", &none, 200},
        {"GET", "/settings?button=misc&short_name=OWN", &typed, 200},
    };
    for (const auto& c : cases) {
        httplib::Client raw("127.0.0.1", ui.port());
        raw.set_read_timeout(120s);
        httplib::Request req;
        req.method = c.method;
        req.path = c.target;
        // Copied, because the cookie is added next and the rows share the header sets they point
        // to.
        req.headers = *c.headers;
        req.headers.emplace("Cookie", "QuillonSession=" + user.session());
        // Sending a hand-built Request lets the method be any string, which the table needs for
        // PATCH or OPTIONS with a query in the target.
        auto r = raw.send(req);
        ASSERT_TRUE(r) << c.method << " " << c.target;
        EXPECT_EQ(r->status, c.status) << c.method << " " << c.target;
        // The 405 rows all have a foreign Origin, yet do not get 403: the method is judged before
        // the site. HTTP requires a 405 to name the allowed methods in Allow.
        if (c.status == 405) {
            EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD, POST");
        }
    }
    EXPECT_EQ(ui.root().read("/etc/quillon-passwd"), password);
    // The last row wrote this, so a directly opened address really does change the setting and is
    // not merely answered with 200.
    EXPECT_EQ(ui.root().read("/etc/quillon-shortname"), "OWN");
    for (const std::string& call : ui.calls("systemctl"))
        EXPECT_THAT(call, Not(HasSubstr("QuillonRebootRequest")));
    // Fails if the refused /logout had ended the session all the same.
    EXPECT_EQ(user.get("/dashboard")->status, 200) << "still logged in";
}

TEST(WebUiProcess, QuietAndVerboseChangeTheRequestLines) {
    // The two options act independently: -quiet drops the "Handling request" lines, -v 1 adds the
    // "Request GET" lines, and with both only the latter remain.
    const struct {
        std::vector<std::string> options;
        bool handling, request;
    } cases[] = {
        {{}, true, false},
        {{"-quiet"}, false, false},
        {{"-v", "1"}, true, true},
        {{"-quiet", "-v", "1"}, false, true},
    };
    for (const auto& c : cases) {
        WebUi ui;
        ui.start(c.options);
        Client(ui.port()).get("/login");
        Client(ui.port()).get("/static/style.css");
        // Logged in every mode, after the lines of the requests above.
        Client(ui.port()).get("/dashboard");
        // Waiting for this last line before reading the log makes an absent line mean "not logged"
        // rather than "not yet logged".
        ASSERT_TRUE(ui.logged("Not authorized - redirecting"));
        const std::string log = ui.log();
        EXPECT_EQ(log.find("Handling request: loginHandler") != std::string::npos, c.handling);
        EXPECT_EQ(log.find("Request GET from 127.0.0.1:") != std::string::npos, c.request);
        EXPECT_EQ(log.find(": /static/style.css") != std::string::npos, c.request);
        EXPECT_THAT(log, HasSubstr("Starting Quillon WebUI"));
        EXPECT_THAT(log, HasSubstr("Build date:      n/a"));
    }
}

TEST(WebUiProcess, EndsWithAnErrorWhenItCannotListen) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays zero, so the kernel picks a free one at bind; getsockname below reads back
    // which, for the server's -port option.
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    WebUi ui;
    auto server = ui.launch(
        {"-port", std::to_string(ntohs(addr.sin_port)), "-logtostderr", "-iface", "qtest-none0"});
    const auto status = server->wait_exit(60s);
    // Closed only after the server has ended or the wait is over, since the port must stay taken
    // while the server tries to listen.
    close(fd);
    ASSERT_TRUE(status);
    // Asks for a regular exit with an error code; death by a signal does not count.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_THAT(server->output(), HasSubstr("Could not listen on port"));
}

TEST(WebUiProcess, StopsWhenTheDataDirectoryIsMissing) {
    WebUi ui;
    const std::string missing = ui.root().path("/no-such-dir");
    auto server = ui.launch({"-data-dir", missing, "-logtostderr", "-iface", "qtest-none0"});
    const auto status = server->wait_exit(60s);
    ASSERT_TRUE(status);
    // Looser than the check for a taken port: an end by a signal passes too, and only a clean exit
    // with 0 fails.
    EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_THAT(server->output(), HasSubstr("Could not change directory to " + missing));
}

TEST_F(FrontController, NetworkCommandsRunOncePerPageAndNotForStrangers) {
    const auto runs = [&] { return ui.calls("ip-for-iface").size(); };
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    // Counted after the login, so that commands run by the login itself are left out.
    std::size_t before = runs();
    ASSERT_EQ(client.get("/dashboard")->status, 200);
    EXPECT_EQ(runs(), before + 1) << "a logged-in page asks once, whoever reads the answer";

    // Requests without a session take what was just fetched.
    before = runs();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Client(ui.port()).get("/login")->status, 200);
    // Five requests may cause one new run between them, in case the last answer is no longer
    // fresh, but not one run each.
    EXPECT_LE(runs(), before + 1);
}
