// The network page: addressing, fallback, host name, and the live interface
// status every page carries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "system/network_status.h"
#include "testing/temp_root.h"
#include "webui_fixture.h"

using namespace webui_test;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The whole file expected after a static submission, compared byte for byte, so indentation and
// the final line break count. The two tests that use it must post these same three values.
const char* const kStaticInterfaces =
    "# Written by the web UI from its network page; edits here are replaced.\n"
    "auto lo\n"
    "iface lo inet loopback\n"
    "\n"
    "auto eth0\n"
    "iface eth0 inet static\n"
    "    address 10.1.2.3\n"
    "    netmask 255.255.255.0\n"
    "    gateway 10.1.2.1\n";

// With DHCP the file names only the method. The fallback address belongs to the DHCP client's
// configuration, so nothing the form sends as an address may turn up here.
const char* const kDhcpInterfaces =
    "# Written by the web UI from its network page; edits here are replaced.\n"
    "auto lo\n"
    "iface lo inet loopback\n"
    "\n"
    "auto eth0\n"
    "iface eth0 inet dhcp\n";

std::string dhclient(const std::string& timeout, const std::string& iface, const std::string& addr,
                     const std::string& mask) {
    std::string text = "# Written by the web UI from its network page; edits here are replaced.\n";
    if (!timeout.empty()) text += "timeout " + timeout + ";\n";
    text +=
        "retry 60;\n"
        "request subnet-mask, broadcast-address, time-offset, routers,\n"
        "        domain-name, domain-name-servers, host-name;\n";
    if (!addr.empty()) {
        text +=
            "\n# The fallback address, used when no DHCP server answers within the time-out.\n"
            "lease {\n";
        if (!iface.empty()) text += "  interface \"" + iface + "\";\n";
        text += "  fixed-address " + addr + ";\n";
        if (!mask.empty()) text += "  option subnet-mask " + mask + ";\n";
        // All three dates are the same and far ahead, so the lease is still valid whenever the
        // client falls back on it.
        text +=
            "  renew 4 2037/12/31 23:59:59;\n"
            "  rebind 4 2037/12/31 23:59:59;\n"
            "  expire 4 2037/12/31 23:59:59;\n"
            "}\n";
    }
    return text;
}

// Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the file
// type. The structure starts zeroed, so a missing file reads as mode 0 and fails the comparisons
// below.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The mode a newly created file ends up with under the umask of the tests: 0644 stays 0644 with a
// mask of 022 and becomes 0640 with 027. The mask can only be read by setting it, hence the second
// call that puts it back. The comparison holds as long as the web UI runs with the same mask.
mode_t created_mode(mode_t requested) {
    const mode_t mask = umask(0);
    umask(mask);
    return requested & ~mask;
}

}  // namespace

// Gives each test its own web UI with a stored password, not yet running. A test first lays out
// the files and program answers that must be there at start-up, then calls start(), which also
// logs in. Until then client is null, so submit() may only be used after it.
class NetworkPage : public testing::Test {
  protected:
    void SetUp() override { ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1")); }
    // Options replace the default as a whole, so a test that passes its own must name the
    // interface again. A failed login ends this function and marks the test as failed, but the
    // calling test body still goes on.
    void start(std::vector<std::string> options = {"-iface", "eth0"}) {
        ui.start(options);
        client = std::make_unique<Client>(ui.port());
        ASSERT_TRUE(client->login("letmein1"));
    }
    // The body is sent as it stands, so callers do the form encoding themselves: "+" for a space,
    // %0A for a line break, %2B for a plus sign.
    httplib::Result submit(const std::string& body, const httplib::Headers& extra = {}) {
        return client->post("/network", body, extra);
    }
    // Declared before client, so the client is destroyed first, while the server it talks to still
    // exists.
    WebUi ui;
    std::unique_ptr<Client> client;
};

TEST_F(NetworkPage, StaticAddressWritesInterfacesThenRestartsTheNetwork) {
    start();
    // Start-up writes this file too, so the test compares it with its state after start() and not
    // with an absent file.
    const std::string dhclient_before = ui.root().read("/etc/dhcp/dhclient.conf");
    // The time-out "abc" would be refused with DHCP. With a static address the fallback fields are
    // not looked at, so it must neither block the change nor be stored.
    auto r = submit(
        "net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1"
        "&net_fallback_timeout=abc");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(ui.root().read("/etc/network/interfaces"), kStaticInterfaces);
    // The file did not exist before, so its mode comes from the umask. The DHCP test below covers
    // a file that is already there.
    EXPECT_EQ(mode_of(ui.root().path("/etc/network/interfaces")), created_mode(0644));
    // Times(1) counts only the calls with exactly these arguments: a second restart would fail the
    // test, other systemctl calls would not.
    EXPECT_THAT(ui.calls("systemctl"), Contains(R"(["restart","QuillonNetwork"])").Times(1));
    EXPECT_FALSE(ui.root().exists("/etc/quillon-net-fallback.json"));
    EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"), dhclient_before);
    // The page reads the method back from the file just written.
    EXPECT_THAT(r->body, HasSubstr(R"(value="static" id="method-static")"
                                   "\n        checked>"));
}

TEST_F(NetworkPage, DhcpWritesFallbackAndClientConfigurationWithoutRestart) {
    ui.root().write("/etc/network/interfaces", "old\n");
    // A mode that differs from the one a new file gets, so that replacing the file with a fresh
    // one would show. Setting it by chmod keeps the umask out of it.
    chmod(ui.root().path("/etc/network/interfaces").c_str(), 0640);
    start();
    // Without stored fallback values the file written at start-up has neither a time-out nor a
    // lease, only the fixed part.
    EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"), dhclient("", "", "", ""));
    // The static field net_address is sent along on purpose: with DHCP it must leave no trace in
    // the interfaces file.
    submit(
        "net_method=dhcp&net_fallback_timeout=10&net_fallback_address=192.168.123.5"
        "&net_fallback_mask=255.255.255.0&net_address=1.1.1.1");
    EXPECT_EQ(ui.root().read("/etc/network/interfaces"), kDhcpInterfaces);
    EXPECT_EQ(mode_of(ui.root().path("/etc/network/interfaces")), 0640u);  // kept
    // The time-out is stored as a string, not as a number. The status test further down shows that
    // a number in its place is treated as unknown.
    EXPECT_EQ(ui.root().read("/etc/quillon-net-fallback.json"),
              "{\"address\":\"192.168.123.5\",\"mask\":\"255.255.255.0\",\"timeout\":\"10\"}\n");
    // Applying the form adds the interface name to the lease, which the version written at
    // start-up leaves out.
    EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"),
              dhclient("10", "eth0", "192.168.123.5", "255.255.255.0"));
    EXPECT_THAT(ui.calls("systemctl"), Not(Contains(R"(["restart","QuillonNetwork"])")));
    // Every later page shows the fallback values.
    auto page = client->get("/network");
    EXPECT_THAT(page->body, HasSubstr(R"(name="net_fallback_address" value="192.168.123.5")"));
}

TEST_F(NetworkPage, BadValuesChangeNothing) {
    start();
    const std::string dhclient_before = ui.root().read("/etc/dhcp/dhclient.conf");
    // Each body spoils one thing: a gateway that is empty or absent, a line break after the
    // address or inside the mask, an octet of 300, an empty fallback address, a time-out that is a
    // word or carries a second line, a mask of three parts, and no method at all. The encoded line
    // breaks matter most, since %0A in an accepted value would begin a line of its own in a
    // configuration file.
    const char* const submissions[] = {
        "net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=",
        "net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0",
        "net_method=static&net_address=10.1.2.3%0A&net_mask=255.255.255.0&net_gate=10.1.2.1",
        "net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0%0Aup+rm+-rf&net_gate=10.1.2."
        "1",
        "net_method=static&net_address=300.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1",
        "net_method=dhcp&net_fallback_timeout=10&net_fallback_address=&net_fallback_mask=255.0.0.0",
        "net_method=dhcp&net_fallback_timeout=ten&net_fallback_address=10.0.0.9"
        "&net_fallback_mask=255.0.0.0",
        "net_method=dhcp&net_fallback_timeout=10;%0Ainclude&net_fallback_address=10.0.0.9"
        "&net_fallback_mask=255.0.0.0",
        "net_method=dhcp&net_fallback_timeout=10&net_fallback_address=10.0.0.9"
        "&net_fallback_mask=255.0.0",
        "net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1",
    };
    // All bodies go to the same running web UI, one after another, so one that got through would
    // also show in the checks of those after it. The first body reported is the one to look at.
    for (const char* body : submissions) {
        EXPECT_EQ(submit(body)->status, 200) << body;
        // These two files do not exist at the start, so their absence proves that nothing was
        // written. The client configuration does exist and has to be compared.
        EXPECT_FALSE(ui.root().exists("/etc/network/interfaces")) << body;
        EXPECT_FALSE(ui.root().exists("/etc/quillon-net-fallback.json")) << body;
        EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"), dhclient_before) << body;
    }
    EXPECT_THAT(ui.calls("systemctl"), Not(Contains(R"(["restart","QuillonNetwork"])")));
}

// The time-out goes into the DHCP client's configuration as it stands: only
// a whole number of seconds up to a day is taken.
TEST_F(NetworkPage, DhcpTimeOutIsAWholeNumberOfSecondsUpToADay) {
    start();
    const std::string dhclient_before = ui.root().read("/etc/dhcp/dhclient.conf");
    // Takes the time-out already encoded, so "%2B10" arrives as "+10" and "10%3B" as "10;". The
    // other fields are valid, which leaves the time-out as the only reason for a refusal.
    const auto dhcp = [&](const std::string& timeout) {
        return submit("net_method=dhcp&net_fallback_timeout=" + timeout +
                      "&net_fallback_address=192.168.123.5&net_fallback_mask=255.255.255.0");
    };
    // The values sit around the edges of the rule: 0 is just below the range and 86401 just above,
    // "007" and "+10" are numbers in another spelling, and 5000 nines fit no integer type, so a
    // conversion that overflows must not let them through.
    const std::vector<std::string> refused_values = {"0",
                                                     "%2B0",
                                                     "-5",
                                                     "%2B10",
                                                     "007",
                                                     "86401",
                                                     "100000",
                                                     "1.5",
                                                     "10%3B",
                                                     "",
                                                     std::string(5000, '9')};
    for (const std::string& refused : refused_values) {
        auto r = dhcp(refused);
        ASSERT_TRUE(r) << refused.substr(0, 16);
        // The message quotes the value as the server decoded it, so the expected text needs the
        // same decoding: "%2B0" is shown as "+0". The second argument also turns "+" into a space,
        // as in form data.
        const std::string shown = httplib::detail::decode_url(refused, true);
        // An empty value has its own wording, because there is nothing to quote. Only the first 16
        // characters label a failure, which keeps the 5000 digits out of the test output.
        EXPECT_EQ(message_of(r), shown.empty()
                                     ? "Not applied: DHCP time-out is missing."
                                     : "Not applied: DHCP time-out \"" + shown +
                                           "\" is not a whole number of seconds from 1 to 86400.")
            << refused.substr(0, 16);
        EXPECT_FALSE(ui.root().exists("/etc/quillon-net-fallback.json")) << refused.substr(0, 16);
        EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"), dhclient_before)
            << refused.substr(0, 16);
    }
    // Both ends of the range are accepted. Each round must replace the time-out of the one before,
    // since the whole file is compared.
    for (const char* accepted : {"1", "25", "86400"}) {
        auto r = dhcp(accepted);
        EXPECT_EQ(message_of(r), "DHCP with fallback applied.") << accepted;
        EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"),
                  dhclient(accepted, "eth0", "192.168.123.5", "255.255.255.0"));
    }
}

// A static address takes effect while the page is applied (the network unit
// restarts): the answer and every request after it show the new address,
// never the one fetched before.
TEST_F(NetworkPage, AnAppliedChangeIsShownAtOnceToEveryone) {
    ui.answer_network("10.0.0.5", "device.local");
    const std::string hook = ui.root().path("/var/standin/systemctl.run.QuillonNetwork");
    ui.root().write(
        "/var/standin/systemctl.run.QuillonNetwork",
        "#!/bin/sh\nprintf '10.0.0.9\\n' > \"$QUILLON_ROOT/var/standin/ip-for-iface.out\"\n");
    // The hook is a script with its own interpreter line, so it needs the execute permission.
    chmod(hook.c_str(), 0755);
    start();
    // A request without a session fetches the state that the next ones reuse.
    ASSERT_EQ(Client(ui.port()).get("/login")->status, 200);
    // Proves that the old address really was fetched. Without this the checks below could pass
    // merely because there was nothing old to reuse.
    EXPECT_THAT(ui.root().read("/etc/info.json"), HasSubstr(R"("IPAddress":"10.0.0.5")"));

    auto r = submit(
        "net_method=static&net_address=10.0.0.9&net_mask=255.255.255.0"
        "&net_gate=10.0.0.1");
    ASSERT_EQ(r->status, 200);
    // Checks the answer to the submission itself: the address must be read after the restart, not
    // before the form is applied.
    EXPECT_THAT(r->body, HasSubstr(R"(name="net_address" value="10.0.0.9")"));
    ASSERT_EQ(Client(ui.port()).get("/login")->status, 200);
    // This request has no session and would reuse a recent state. If applying the change did not
    // discard that state, a request within the five seconds would still write 10.0.0.5.
    EXPECT_THAT(ui.root().read("/etc/info.json"), HasSubstr(R"("IPAddress":"10.0.0.9")"));
}

// Requests without a session share what one fetched, for five seconds or
// until the network changes; the server's clock is moved on here.
TEST(NetworkStatus, ARecentStateIsReusedForFiveSecondsOrUntilTheNetworkChanges) {
    testing_support::TempRoot root;
    // Being static, the time can be read by the clock function without a capture, and moving it
    // forward takes effect at the next request.
    static std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    webui::setNetworkClock([] { return now; });
    // Changes the source without telling the cache. The time-out a request then sees tells whether
    // it fetched anew or reused the earlier state.
    const auto timeout_in = [&](const std::string& seconds) {
        root.write("/etc/quillon-net-fallback.json", R"({"timeout":")" + seconds + R"("})");
    };
    // Each call opens a request scope of its own and closes it on return, so two calls count as
    // two separate requests.
    const auto seen_without_session = [] {
        const webui::NetworkRequestScope request;
        return webui::getNetworkParams().Timeout;
    };
    timeout_in("10");
    EXPECT_EQ(seen_without_session(), "10");
    timeout_in("20");
    // The first fetch was at time 0. At 4999 ms its "10" is still used although the file says
    // "20"; one millisecond later, at exactly 5000 ms, it is too old.
    now += webui::kRecentNetwork - std::chrono::milliseconds(1);
    EXPECT_EQ(seen_without_session(), "10") << "reused within five seconds";
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(seen_without_session(), "20") << "fetched anew after five seconds";

    timeout_in("30");
    // The clock has not moved since "20" was fetched, so only this call can make the next request
    // see "30".
    webui::forgetNetworkParams();
    EXPECT_EQ(seen_without_session(), "30") << "fetched anew after a change";
    timeout_in("40");
    {
        const webui::NetworkRequestScope request;
        // Must come inside the scope and before the values are read, as it marks this request as
        // one with a session. The clock stands still here too, so without it the recent "30" would
        // be returned.
        webui::networkParamsForSession();
        EXPECT_EQ(webui::getNetworkParams().Timeout, "40") << "a session sees it as it is";
    }
    // The state fetched for the session replaces the shared one: a request without a session gets
    // "40" with no time passed and nothing forgotten.
    EXPECT_EQ(seen_without_session(), "40") << "and leaves it for the others";
    // The clock outlives this test, so the real one is put back for the tests that follow in the
    // same process.
    webui::setNetworkClock(std::chrono::steady_clock::now);
}

TEST_F(NetworkPage, BrokenInterfacesTemplateStopsTheWholeChange) {
    ui.root().write("/etc/network/interfaces", "kept\n");
    start();
    // The section is opened and never closed, so the template cannot be parsed. It is replaced
    // after start(), which lets start-up run with the good one.
    ui.root().write("/webui-data/net-interfaces.tmpl", "{{#Open}}");
    submit("net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1");
    // The template has to be rendered before the old file is touched. Writing first would leave
    // the device with an empty or partial network configuration.
    EXPECT_EQ(ui.root().read("/etc/network/interfaces"), "kept\n");
    EXPECT_THAT(ui.calls("systemctl"), Not(Contains(R"(["restart","QuillonNetwork"])")));
    EXPECT_TRUE(ui.logged("Could not parse template: net-interfaces.tmpl")) << ui.log();
}

TEST_F(NetworkPage, HostNameChangeFollowsTheDeviceWhenOpenedByName) {
    ui.answer_network("10.0.0.5", "device.local");
    start();
    // An empty location means that no redirect is expected. Opened by name, the page moves to the
    // new name and keeps its port; opened by address, it stays, because the address still works
    // after the change.
    const struct {
        const char* referer;
        const char* host;
        const char* location;
    } cases[] = {
        {"http://device.local:8080/network", "device.local:8080",
         "http://studio.local:8080/network"},
        {"http://device.local/network", "device.local", "http://studio.local/network"},
        {"http://10.0.0.5:8080/network", "10.0.0.5:8080", ""},
    };
    for (const auto& c : cases) {
        // Removed in each round, so that the check at the end sees what this round wrote and not
        // the same text left by the last one.
        std::filesystem::remove(ui.root().path("/etc/hostname"));
        Client by_host(ui.port(), c.host);
        // Reuses the session of the fixture's client, so the clients with another Host header need
        // no login of their own.
        by_host.set_session(client->session());
        auto r = by_host.post("/network", "net_avahi=studio", {{"Referer", c.referer}});
        ASSERT_TRUE(r);
        // A missing header reads as an empty string, so the same comparison covers the case
        // without a redirect.
        EXPECT_EQ(r->get_header_value("Location"), c.location) << c.referer;
        EXPECT_EQ(r->status, *c.location ? 302 : 200) << c.referer;
        EXPECT_EQ(ui.root().read("/etc/hostname"), "studio\n");
    }
    // Three calls for three cases: the name is also changed when the page was opened by address
    // and no redirect follows.
    EXPECT_THAT(ui.calls("avahi-set-host-name"), Contains(R"(["--","studio"])").Times(3));
    // The bare name of the current one counts as a change: the resolver says device.local.
    submit("net_avahi=device");
    EXPECT_THAT(ui.calls("avahi-set-host-name"), Contains(R"(["--","device"])"));
    EXPECT_EQ(mode_of(ui.root().path("/etc/hostname")), created_mode(0644));
}

TEST_F(NetworkPage, HostNamesAreCheckedAndFailuresKeepTheFile) {
    ui.answer_network("10.0.0.5", "device.local");
    start();
    // Decoded, these hold a space, a dot, a line break, a semicolon and a slash, or start with a
    // hyphen and could be taken for an option. The name program must not be called for any of
    // them.
    for (const char* bad :
         {"two+words", "-x", "dot.ted", "new%0Aline", "semi%3Bcolon", "--help", "a%2Fb"}) {
        submit(std::string("net_avahi=") + bad, {{"Referer", "http://device.local/network"}});
    }
    EXPECT_THAT(ui.calls("avahi-set-host-name"), IsEmpty());
    EXPECT_FALSE(ui.root().exists("/etc/hostname"));

    // Set only after the loop, so that the refusals above cannot be put down to a failing program.
    // From here on the name itself is valid and the exit status 1 is the only obstacle.
    ui.answer("avahi-set-host-name", "name collision\n", 1);
    auto r = submit("net_avahi=studio", {{"Referer", "http://device.local/network"}});
    EXPECT_EQ(r->status, 200);
    // The name service is asked first and the file written only if it agrees. In the other order a
    // refused name would come into force at the next start.
    EXPECT_FALSE(ui.root().exists("/etc/hostname"));
    // The program's output goes into the log as it came, including its line break, which is why
    // the closing bracket follows on a new line.
    EXPECT_TRUE(ui.logged("Avahi name not changed...(exit status 1) (name collision\n)"))
        << ui.log();
}

// The name service takes the name but the host name file cannot hold it: the
// page says so where the user reads it, instead of following the device to a
// name that the next start forgets.
TEST_F(NetworkPage, AHostNameThatCannotBeStoredIsToldAsLostAtTheNextStart) {
    ui.answer_network("10.0.0.5", "device.local");
    // A directory in place of the file makes the write fail even when the tests run as root, where
    // missing permissions would not.
    std::filesystem::create_directories(ui.root().path("/etc/hostname"));
    start();
    // The first referer would normally lead to a redirect, the second would not. Both must stay on
    // the page here, or the message would be lost.
    for (const char* referer : {"http://device.local:8080/network", "http://10.0.0.5/network"}) {
        auto r = submit("net_avahi=studio", {{"Referer", referer}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << referer;
        EXPECT_EQ(message_of(r),
                  "Host name studio is used now but could not be stored; it is lost at the next "
                  "start.")
            << referer;
        EXPECT_TRUE(message_is_error(r)) << referer;
    }
    EXPECT_THAT(ui.calls("avahi-set-host-name"), Contains(R"(["--","studio"])").Times(2));
    EXPECT_TRUE(ui.logged("Could not change hostname, change will not be persistent"));
}

TEST_F(NetworkPage, TellsTheUserWhatHappened) {
    ui.answer_network("10.0.0.5", "device.local");
    start();
    // Each row holds the body to post, the message expected and whether it is shown as an error.
    // Order matters for the checks after the table: the static row follows the DHCP row, so the
    // interfaces file ends up static.
    expect_messages(
        *client, "/network",
        {
            // The address form sent back as it came: DHCP, nothing typed.
            {"net_method=dhcp&net_fallback_timeout=&net_fallback_address=&net_fallback_mask=",
             "Nothing applied: the address settings are as they were. For a fallback address, fill "
             "in the address, mask and DHCP time-out.",
             false},
            {"net_method=static&net_address=10.0.0.300&net_mask=255.255.255.0&net_gate=10.0.0.1",
             R"(Not applied: Address "10.0.0.300" is not an address like 192.168.1.10.)", true},
            {"net_method=static&net_address=10.1.2.3&net_mask=&net_gate=x",
             R"(Not applied: Mask is missing; Gateway "x" is not an address like )"
             R"(192.168.1.10.)",
             true},
            {"net_method=dhcp&net_fallback_timeout=soon&net_fallback_address=192.168.123.5"
             "&net_fallback_mask=255.255.255.0",
             R"(Not applied: DHCP time-out "soon" is not a whole number of seconds from 1 to )"
             R"(86400.)",
             true},
            {"net_method=dhcp&net_fallback_timeout=20&net_fallback_address=192.168.123.5"
             "&net_fallback_mask=255.255.255.0",
             "DHCP with fallback applied.", false},
            {"net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1",
             "Static address applied.", false},
            {"net_avahi=studio", "Host name changed to studio.", false},
            {"net_avahi=two+words",
             R"(Host name not changed: "two words" must be 1 to 63 letters, digits or )"
             R"(inner hyphens.)",
             true},
            {"", "", false},
        });
    // Only the two complete submissions wrote anything.
    EXPECT_EQ(ui.root().read("/etc/network/interfaces"), kStaticInterfaces);
    // One restart in all: the static row causes it, while the DHCP row is applied without one.
    EXPECT_THAT(ui.calls("systemctl"), Contains(R"(["restart","QuillonNetwork"])").Times(1));

    // Now the resolver reports the bare name "studio", which equals the submitted one, so there is
    // nothing to change. With "studio.local" it would count as a change, as the test of the host
    // name redirect shows for "device".
    ui.answer("avahi-resolve-address", "10.0.0.5\tstudio\n");
    EXPECT_EQ(message_of(submit("net_avahi=studio")), "The host name is studio already.");

    // Makes only the systemctl calls for this unit fail. The values posted next were accepted in
    // the table above, so the message can only come from the failed restart.
    ui.answer("systemctl", "", 1, "QuillonNetwork");
    auto failed =
        submit("net_method=static&net_address=10.1.2.3&net_mask=255.255.255.0&net_gate=10.1.2.1");
    EXPECT_EQ(message_of(failed), "The settings could not be applied; the device log tells why.");
    EXPECT_TRUE(message_is_error(failed));
}

TEST_F(NetworkPage, StatusShowsDashesForWhatIsUnknown) {
    // The time-out is a JSON number here, while the page stores a string. It is therefore shown as
    // unknown, and the address beside it is still used.
    ui.root().write("/etc/quillon-net-fallback.json",
                    R"({"address":"192.168.123.5","mask":"255.255.255.0","timeout":25})");
    ui.answer("ip-for-iface", "", 1);
    // No interface of this name is expected to exist, so looking it up fails as well, in addition
    // to the failing ip-for-iface.
    start({"-iface", "qtest-none0"});
    auto page = client->get("/network");
    // Unknown values are no input: "-" is only the placeholder.
    EXPECT_THAT(page->body, HasSubstr(R"(name="net_fallback_timeout" value="" placeholder="-")"));
    EXPECT_THAT(page->body, HasSubstr(R"(name="net_fallback_address" value="192.168.123.5")"));
    EXPECT_THAT(page->body, HasSubstr(R"(name="net_address" value="" placeholder="-")"));
    EXPECT_THAT(page->body, HasSubstr(R"(name="net_gate" value="" placeholder="-")"));
    EXPECT_THAT(page->body, HasSubstr(R"(<b id="net-name">unknown</b>)"));
    EXPECT_TRUE(ui.logged("Could not get qtest-none0 interface!")) << ui.log();
    EXPECT_TRUE(ui.logged("Could not get addresses for qtest-none0 interface!")) << ui.log();
    EXPECT_TRUE(ui.logged("Could not get ip for eth0 (exit status 1)")) << ui.log();
    // "-" never reaches the resolver; the fallback address does.
    EXPECT_THAT(ui.calls("avahi-resolve-address"), Not(Contains(R"(["-"])")));
    EXPECT_THAT(ui.calls("avahi-resolve-address"), Contains(R"(["192.168.123.5"])"));
}

TEST_F(NetworkPage, StartupRendersTheClientConfigurationFromCheckedFallbackValues) {
    // In the JSON the mask contains an escaped line break followed by "request x", which would
    // become a statement of its own in dhclient.conf if it were copied.
    ui.root().write("/etc/quillon-net-fallback.json",
                    "{\"address\":\"192.168.123.5\",\"mask\":\"255.255.255.0\\nrequest x\","
                    "\"timeout\":\"30\"}\n");
    start();
    // Values are checked one by one: the bad mask loses its line, while the time-out and address
    // remain. The interface is empty because start-up does not name one, although -iface was
    // given.
    EXPECT_EQ(ui.root().read("/etc/dhcp/dhclient.conf"), dhclient("30", "", "192.168.123.5", ""));
}

TEST(NetworkInterface, StatusFromTheKernelInANamespace) {
    std::string why_not;
    // Entered before the web UI is started, since a child process inherits the network namespace
    // of its parent. The object is kept to the end of the test.
    const auto ns = NetNamespace::enter(&why_not);
    // Creating a namespace needs rights that not every machine grants, so the test is skipped with
    // the reason instead of failing.
    if (!ns) GTEST_SKIP() << why_not;
    WebUi ui;
    ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1"));
    // The address, gateway and name come from the prepared program answers, while the mask and MAC
    // address are those of eth0 in the namespace. The address must match the one set there, or no
    // mask is found.
    ui.answer("ip-for-iface", "10.1.2.3\n");
    ui.answer("ip", "1.2.3.4 via 10.1.2.1 dev eth0 src 10.1.2.3 uid 0\n    cache\n");
    ui.answer("avahi-resolve-address", "10.1.2.3\tbooth-a.local\n");
    ui.start({"-iface", "eth0"});
    Client client(ui.port());
    ASSERT_TRUE(client.login("letmein1"));
    auto page = client.get("/dashboard");
    EXPECT_THAT(page->body, HasSubstr("<dt>Mask</dt><dd>255.255.255.0</dd>"));
    EXPECT_THAT(page->body, HasSubstr("<dt>Gateway</dt><dd>10.1.2.1</dd>"));
    EXPECT_THAT(page->body, HasSubstr("<dt>MAC address</dt><dd>0c:1c:57:aa:bb:cc</dd>"));
    // The serial number is the MAC address without its colons: 0c:1c:57:aa:bb:cc becomes
    // 0c1c57aabbcc.
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="serial">0c1c57aabbcc</dd>)"));
    // Only the part before the domain is shown, so booth-a.local appears as booth-a.
    EXPECT_THAT(page->body, HasSubstr(R"(<b id="net-name">booth-a</b>)"));
    EXPECT_THAT(ui.root().read("/etc/quillon-ndinet-about-settings.json"),
                HasSubstr(R"("NetworkMask":"255.255.255.0","SerialNumber":"0c1c57aabbcc")"));
    EXPECT_THAT(ui.calls("ip-for-iface"), Contains(R"(["eth0"])"));
    EXPECT_THAT(ui.calls("ip"), Contains(R"(["route","get","1.2.3.4"])"));

    // An address that is not the interface's own gives no mask; two words
    // from ip-for-iface spoil the gateway scan.
    ui.answer("ip-for-iface", "10.1.2.99\n");
    // The new answer shows at once, with no wait for the five seconds, because a request with a
    // session fetches the state anew.
    EXPECT_THAT(client.get("/dashboard")->body, HasSubstr("<dt>Mask</dt><dd>-</dd>"));
    ui.answer("ip-for-iface", "10.1.2.3 extra\n");
    EXPECT_THAT(client.get("/dashboard")->body, HasSubstr("<dt>Gateway</dt><dd>-</dd>"));
}
