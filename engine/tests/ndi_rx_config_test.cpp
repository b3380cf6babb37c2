// The NDI configuration text built from the web UI's receive and discovery
// settings, as the NDI library receives it when the engine creates a receiver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "NdiReceiver.h"
#include "support/settings_files.h"
#include "testing/temp_root.h"

namespace {

using engine_test::kRxFile;
constexpr const char* kDiscoveryFile = "/etc/quillon-ndinet-find-settings.json";

// Receive settings as the settings page writes them.
std::string rx(const std::string& mode) { return R"({"Rxpm":")" + mode + "\"}\n"; }
// Both arguments go into the JSON as they are, without escaping. A caller that wants a quote or
// backslash in the address must pass it already escaped, as the last test here does.
std::string discovery(const std::string& on, const std::string& address) {
    return R"({"NDIDisServ":")" + on + R"(","NDIDisServIP":")" + address + "\"}\n";
}

// These fragments are compared as text, not as parsed JSON, so member order and even the space
// after some colons and commas are part of what is expected.
const std::string kTcpOn = R"("tcp":{"send":{"enable":false},"recv":{"enable":true}})";
const std::string kTcpOff = R"("tcp":{"send":{"enable":false},"recv":{"enable":false}})";
const std::string kMulticastOn =
    R"("multicast":{"send":{"ttl":1,"enable":false,"netmask":"255.255.0.0","netprefix":"239.255.0.0"},"recv":{"enable":true, "subnets":""}})";
const std::string kMulticastOff =
    R"("multicast":{"send":{"ttl":1,"enable":false,"netmask":"255.255.0.0","netprefix":"239.255.0.0"},"recv":{"enable":false, "subnets":""}})";
const std::string kUnicastOn = R"("unicast":{"send":{"enable":false},"recv":{"enable":true}})";
const std::string kUnicastOff = R"("unicast":{"send":{"enable":false},"recv":{"enable":false}})";
const std::string kDiscovery9 = R"("networks":{"discovery": "10.0.0.9"})";

// Joins the members with commas, none before the first. An empty list gives {"ndi":{}}, which is
// what the engine builds when it has nothing to configure.
std::string config(const std::vector<std::string>& members) {
    std::string text = R"({"ndi":{)";
    for (size_t i = 0; i < members.size(); ++i) text += (i ? "," : "") + members[i];
    return text + "}}";
}

struct RxCase {
    const char* name;
    std::optional<std::string> rx_file;
    std::optional<std::string> discovery_file;
    // Compared twice: with the line the engine prints and with the text the library logs.
    std::string expected;
};

class NdiRxConfig : public ::testing::TestWithParam<RxCase> {};

// Follows the text all the way: settings files to the engine's member string, from there into
// receiver creation, and back out of the library's call log.
TEST_P(NdiRxConfig, ReachesTheLibraryAtReceiverCreation) {
    testing_support::TempRoot root;
    const std::string log = root.path("/tmp/ndi-calls.log");
    // Set before the library is initialised, so its calls are logged from the start. The path lies
    // in this case's own temporary root, which keeps calls of other cases out of the count below.
    setenv("NDI_STANDIN_LOG", log.c_str(), 1);
    if (GetParam().rx_file) root.write(kRxFile, *GetParam().rx_file);
    if (GetParam().discovery_file) root.write(kDiscoveryFile, *GetParam().discovery_file);
    ASSERT_TRUE(NDIlib_initialize());
    {
        // The inner scope destroys the engine before NDIlib_destroy runs.
        NdiReceiver engine;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "NDIConfigStream " + GetParam().expected + "\n");
        // Has to come after the settings are read, because the receiver takes its configuration
        // from the string filled there.
        ASSERT_TRUE(engine.create_main_ndi_recv());
        engine.disconnect_all_recv();
    }
    NDIlib_destroy();
    unsetenv("NDI_STANDIN_LOG");

    std::vector<nlohmann::json> created;
    std::ifstream in(log);
    // The log holds one JSON object per line; calls other than receiver creation are passed over.
    for (std::string line; std::getline(in, line);)
        if (auto call = nlohmann::json::parse(line); call["call"] == "recv_create_v4")
            created.push_back(call);
    // Exactly one receiver may be created; this also guards the index below when the log is empty
    // or absent.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["config"], GetParam().expected);
}

const std::string kDiscoveryOn = discovery("NDIDisServEn", "10.0.0.9");

// Without receive settings the discovery file has no effect, even when switched on. With them, a
// mode key gives all three transports and turns on at most one; matching is case-sensitive, so
// "multicast" turns on none. The networks member needs the switch to be NDIDisServEn and an
// address key to exist, but an empty address is still passed on.
INSTANTIATE_TEST_SUITE_P(
    Cases, NdiRxConfig,
    ::testing::Values(
        RxCase{"NoReceiveFile", std::nullopt, kDiscoveryOn, config({})},
        RxCase{"EmptyReceiveFile", "", kDiscoveryOn, config({})},
        RxCase{"MultiTcp", rx("Multi-TCP"), std::nullopt,
               config({kTcpOn, kMulticastOff, kUnicastOff})},
        RxCase{"MulticastWithDiscovery", rx("Multicast"), kDiscoveryOn,
               config({kTcpOff, kMulticastOn, kUnicastOff, kDiscovery9})},
        RxCase{"UdpDiscoverySwitchEmpty", rx("UDP"), discovery("", "10.0.0.9"),
               config({kTcpOff, kMulticastOff, kUnicastOn})},
        RxCase{"EmptyModeAllOff", rx(""), std::nullopt,
               config({kTcpOff, kMulticastOff, kUnicastOff})},
        RxCase{"UnknownModeAllOff", rx("multicast"), discovery("NDIDisServDis", "10.0.0.9"),
               config({kTcpOff, kMulticastOff, kUnicastOff})},
        RxCase{"NoModeKeyDiscoveryOnly", R"({"Other":"x"})", kDiscoveryOn, config({kDiscovery9})},
        RxCase{"NoModeKeyNoDiscovery", R"({"Other":"x"})", std::nullopt, config({})},
        RxCase{"DiscoveryWithoutAddress", rx("UDP"), R"({"NDIDisServ":"NDIDisServEn"})",
               config({kTcpOff, kMulticastOff, kUnicastOn})},
        RxCase{"DiscoveryEmptyAddress", R"({"Other":"x"})", discovery("NDIDisServEn", ""),
               config({R"("networks":{"discovery": ""})"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading the file decodes the escapes, so the engine holds an address with real quotes and a line
// break. It has to escape them again when building the text; otherwise the address would end its
// own string early and parsing would fail or give another value.
TEST(NdiRxConfigText, DiscoveryAddressStaysOneJsonString) {
    testing_support::TempRoot root;
    root.write(kRxFile, rx("UDP"));
    // Stored by the settings page's JSON writer: quote, backslash, line break, &.
    root.write(kDiscoveryFile, discovery("NDIDisServEn", R"(a\"}},\"x\":\"\\ \n\u0026)"));
    NdiReceiver engine;
    ::testing::internal::CaptureStdout();
    engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings);
    ::testing::internal::GetCapturedStdout();
    const auto parsed = nlohmann::json::parse(engine.m_sQLNdiRxSettings);
    EXPECT_EQ(parsed["ndi"]["networks"]["discovery"], "a\"}},\"x\":\"\\ \n&");
    // The three transports and networks, nothing more.
    EXPECT_EQ(parsed["ndi"].size(), 4u);
}

}  // namespace
