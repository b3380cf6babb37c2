// Finding: groups, extra addresses, discovery servers, local sources, and
// lists that follow sources coming and going.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "test_support.h"
#include "testing/temp_root.h"

namespace ndi_tests {
namespace {

using testing_support::TempRoot;

// Lets a unique_ptr give the finder back to the library instead of using delete. A null pointer
// does not reach the deleter, so a finder that could not be made needs no special care. The tests
// put up sources with quiet_source, make a Finder over them and compare its list with the names
// they expect.
struct FindDeleter {
    void operator()(NDIlib_find_instance_type* f) const { NDIlib_find_destroy(f); }
};
using Finder = std::unique_ptr<NDIlib_find_instance_type, FindDeleter>;

// The settings are filled by position: local sources, groups, extra addresses. The configuration
// is not part of them and goes to the library as a separate argument.
Finder make_finder(const char* groups, const char* extra_ips = nullptr,
                   const char* config = nullptr, bool show_local = true) {
    const NDIlib_find_create_t settings{show_local, groups, extra_ips};
    return Finder(NDIlib_find_create_v3(&settings, config));
}

// Copies the names out, since the records belong to the finder: a temporary finder can be passed
// and is gone after the comparison. The set loses order and repeats, so tests that care about
// order or count read the library's list directly.
std::set<std::string> names_listed(const Finder& finder) {
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder.get(), &count);
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.insert(sources[i].p_ndi_name);
    return names;
}

// A source that sends neither pictures nor sound, since finding needs only its presence. Extra
// options go last.
TestSource quiet_source(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--name",           name, "--no-video", "--no-audio",
                                     "--tally-interval", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return TestSource(args);
}

using Names = std::set<std::string>;

// Groups match whatever their case and the spaces around them, and one common group is enough.
// "Studio, news" is found by " news ,nogroup" through news, and by "studio" through its other
// group.
TEST(Finder, GroupsDecideWhichSourcesAreListed) {
    TempRoot root;
    // Given no group, and still found by "Public" as well as by a finder that names none.
    auto plain = quiet_source("HOST (Plain)");
    auto studio = quiet_source("HOST (Studio)", {"--groups", "studio"});
    auto news = quiet_source("HOST (News)", {"--groups", "Studio, news"});
    struct Case {
        const char* groups;
        Names listed;
    };
    const Case cases[] = {
        {nullptr, {"HOST (Plain)"}},
        {"Public", {"HOST (Plain)"}},
        {"studio", {"HOST (Studio)", "HOST (News)"}},
        {"public,STUDIO", {"HOST (Plain)", "HOST (Studio)", "HOST (News)"}},
        {" news ,nogroup", {"HOST (News)"}},
        {"nogroup", {}},
        {"", {"HOST (Plain)"}},  // no group named: the default one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups ? c.groups : "(null)");
        // Each case gets a new finder, and its very first list must already be complete: nothing
        // here polls.
        EXPECT_EQ(names_listed(make_finder(c.groups)), c.listed);
    }
}

// Each of the three sources can be found in a different way: by mDNS, by asking its address, or
// through a discovery server.
TEST(Finder, ExtraAddressesAndDiscoveryServersReachSourcesMdnsDoesNot) {
    TempRoot root;
    auto announced = quiet_source("HOST (Mdns)");
    auto elsewhere = quiet_source("FAR (Unannounced)", {"--address", "127.0.0.7", "--unannounced"});
    auto registered = quiet_source("HOST (Registered)", {"--discovery-server", "10.0.0.9"});
    struct Case {
        const char* what;
        const char* extra_ips;
        const char* config;
        Names listed;
    };
    // "HOST (Mdns)" stands in each expected list, because extra addresses and servers add to what
    // mDNS finds and do not replace it. A configuration that cannot be parsed leaves just the mDNS
    // sources.
    const Case cases[] = {
        {"mDNS only", nullptr, R"({"ndi":{}})", {"HOST (Mdns)"}},
        {"extra address", "10.1.1.1,127.0.0.7", nullptr, {"HOST (Mdns)", "FAR (Unannounced)"}},
        {"extra address from the configuration",
         nullptr,
         R"({"ndi":{"networks":{"ips":"127.0.0.7"}}})",
         {"HOST (Mdns)", "FAR (Unannounced)"}},
        {"discovery server",
         nullptr,
         R"({"ndi":{"networks":{"discovery":"10.0.0.9"}}})",
         {"HOST (Mdns)", "HOST (Registered)"}},
        {"discovery server with its port",
         "192.168.123.123",
         R"({"ndi":{"networks":{"discovery": "10.0.0.9:5959"}}})",
         {"HOST (Mdns)", "HOST (Registered)"}},
        {"another discovery server",
         nullptr,
         R"({"ndi":{"networks":{"discovery":"10.0.0.8"}}})",
         {"HOST (Mdns)"}},
        {"configuration that is not JSON", nullptr, "{\"ndi\":", {"HOST (Mdns)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No source here names a group, so asking for "public" keeps groups from deciding the
        // result.
        EXPECT_EQ(names_listed(make_finder("public", c.extra_ips, c.config)), c.listed);
    }

    // Receivers find sources by name the same way; a URL reaches any of them.
    const auto unannounced_by_name = make_receiver("FAR (Unannounced)", nullptr);
    // Differs from registered_via_server only in lacking the server in its configuration, so the
    // server alone explains why one connects and the other does not.
    const auto registered_by_name = make_receiver("HOST (Registered)", nullptr);
    ReceiverSettings with_server;
    with_server.config = R"({"ndi":{"networks":{"discovery": "10.0.0.9"}}})";
    const auto registered_via_server = make_receiver("HOST (Registered)", nullptr, with_server);
    const auto unannounced_by_url = make_receiver("FAR (Unannounced)", elsewhere.url().c_str());
    // The connections that must come are awaited first. By then both sources have proved
    // reachable, so the two receivers checked next are idle for want of a way to find them.
    EXPECT_TRUE(eventually(
        [&] { return connected(registered_via_server) && connected(unannounced_by_url); },
        kConnectWait));
    EXPECT_TRUE(never(
        [&] { return connected(unannounced_by_name) || connected(registered_by_name); }, 1000ms));
}

TEST(Finder, LocalSourcesCanBeLeftOut) {
    TempRoot root;
    auto local = quiet_source("HOST (Here)");
    // Differs from the local source in both the machine part of its name and its address, so the
    // test does not settle which of the two makes a source local.
    auto remote = quiet_source("OTHER (There)", {"--address", "127.0.0.3"});
    EXPECT_EQ(names_listed(make_finder(nullptr, nullptr, nullptr, true)),
              (Names{"HOST (Here)", "OTHER (There)"}));
    EXPECT_EQ(names_listed(make_finder(nullptr, nullptr, nullptr, false)),
              (Names{"OTHER (There)"}));
}

TEST(Finder, ListsFollowSourcesComingAndGoingBetweenFinds) {
    TempRoot root;
    const auto finder = make_finder("Public,studio");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(NDIlib_find_wait_for_sources(finder.get(), 300));
    // The wait was for 300 ms. The lower bound leaves 50 ms for timing slack, and the upper one is
    // loose so that a busy machine still passes.
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 5s) << "the wait overran its time-out";
    // This also counts as a look at the list: the next wait reports changes from this empty one.
    EXPECT_EQ(names_listed(finder), Names{});

    auto first = quiet_source("HOST (First)");
    // The source may be up before the wait begins. The wait must still return true, because the
    // list differs from the one last looked at.
    EXPECT_TRUE(NDIlib_find_wait_for_sources(finder.get(), 30000));
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder.get(), &count);
    // Stops the test before sources[0] is read from an empty list.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(sources[0].p_ndi_name, "HOST (First)");
    EXPECT_EQ(sources[0].p_url_address, first.url());

    // Nothing changed since the caller last looked: the wait runs out.
    EXPECT_FALSE(NDIlib_find_wait_for_sources(finder.get(), 200));

    // Found through the second group the finder asks for, where the first source was found through
    // the default one.
    auto second = quiet_source("HOST (Second)", {"--groups", "studio"});
    // The source is gone before its old record is read again, so the text below cannot depend on
    // the source still being there.
    first.signal_and_wait(SIGHUP, "withdrawn");
    // The records of the last call stay readable until the next one.
    EXPECT_STREQ(sources[0].p_ndi_name, "HOST (First)");
    // Two things have changed, one source added and one gone, so the list is polled until it shows
    // both. Each poll asks for a new list, so the pointer in sources must not be used from here
    // on.
    EXPECT_TRUE(
        eventually([&] { return names_listed(finder) == Names{"HOST (Second)"}; }, kConnectWait));

    // A source that dies without withdrawing leaves no trace.
    second.process().signal(SIGKILL);
    // SIGKILL cannot be handled, so the source had no chance to withdraw and its end has to be
    // noticed without its help.
    EXPECT_TRUE(NDIlib_find_wait_for_sources(finder.get(), 30000));
    EXPECT_EQ(names_listed(finder), Names{});
}

TEST(Finder, SourcesAreListedInTheOrderTheyAppeared) {
    TempRoot root;
    // Started in the reverse of alphabetical order, so a list sorted by name would fail.
    auto b = quiet_source("B (Second name, first up)");
    auto a = quiet_source("A (First name, second up)");
    // Made after both sources are up, so the order cannot come from this finder having watched
    // them arrive.
    const auto finder = make_finder(nullptr);
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder.get(), &count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(sources[0].p_ndi_name, "B (Second name, first up)");
    EXPECT_STREQ(sources[1].p_ndi_name, "A (First name, second up)");
}

}  // namespace
}  // namespace ndi_tests
