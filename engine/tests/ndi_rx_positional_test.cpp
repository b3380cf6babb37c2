// The 4K profile's NDI configuration text, built from the receive settings
// file read by position: the discovery switch, the discovery server and the
// receive mode, whatever the keys.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "NdiReceiver.h"
#include "support/settings_files.h"
#include "testing/temp_root.h"

namespace {

using engine_test::kRxFile;

std::string transports(const std::string& mode) {
    auto on = [&](const char* m) { return mode == m ? "true" : "false"; };
    return std::string(
               R"("multicast":{"send":{"enable":false,"netprefix":"239.255.0.0","netmask":"255.255.0.0","ttl":1},"recv":{"enable":)") +
           on("Multicast") +
           R"(,"subnets":""}},"unicast":{"send":{"enable":false},"recv":{"enable":)" + on("UDP") +
           R"(}},"tcp":{"send":{"enable":false},"recv":{"enable":)" + on("Multi-TCP") + "}}";
}

std::string config(const std::string& mode, const std::optional<std::string>& discovery = {}) {
    std::string text = R"({"ndi":{)" + transports(mode);
    if (discovery) text += R"(,"networks":{"discovery": ")" + *discovery + R"("})";
    return text + "}}";
}

struct PositionalCase {
    const char* name;
    std::string file;
    std::string expected;
};

void PrintTo(const PositionalCase& c, std::ostream* os) { *os << c.name; }

class PositionalRxSettings : public ::testing::TestWithParam<PositionalCase> {};

TEST_P(PositionalRxSettings, BuildsTheConfigurationText) {
    testing_support::TempRoot root;
    root.write(kRxFile, GetParam().file);
    NdiReceiver engine(kUhdProfile);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.m_sQLNdiRxSettings, GetParam().expected);
    EXPECT_TRUE(nlohmann::json::accept(engine.m_sQLNdiRxSettings));
}

const std::string k60 = std::string(60, 'x');

INSTANTIATE_TEST_SUITE_P(
    Files, PositionalRxSettings,
    ::testing::Values(
        PositionalCase{"three_pairs",
                       R"({"disserv":"ndidisservon","disservip":"10.0.0.9","rxpm":"Multicast"})",
                       config("Multicast", "10.0.0.9")},
        PositionalCase{"discovery_off", R"({"a":"off","b":"10.0.0.9","c":"Multi-TCP"})",
                       config("Multi-TCP")},
        // The web UI's one-key layout: the mode is both the first and the third value.
        PositionalCase{"web_ui_one_key_layout", "{\"Rxpm\":\"UDP\"}\n", config("UDP")},
        PositionalCase{"a_bare_word", "Multicast", config("Multicast")},
        // A port moves the third colon into the address: no mode matches.
        PositionalCase{"server_with_port",
                       R"({"a":"ndidisservon","b":"10.0.0.9:5959","c":"Multicast"})",
                       config("", "10.0.0.9:5959")},
        PositionalCase{"long_server_cut_to_49",
                       "{\"a\":\"ndidisservon\",\"b\":\"" + k60 + "\",\"c\":\"UDP\"}",
                       config("UDP", std::string(49, 'x'))},
        // Outside text stays one JSON string.
        PositionalCase{"server_with_backslash", R"({"a":"ndidisservon","b":"a\b","c":"UDP"})",
                       config("UDP", R"(a\\b)")}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing readable leaves the text as it was: empty at first, the last one
// built afterwards.
TEST(PositionalRxSettingsKept, EmptyOrMissingFileKeepsTheText) {
    testing_support::TempRoot root;
    NdiReceiver engine(kUhdProfile);
    EXPECT_FALSE(engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings));
    EXPECT_EQ(engine.m_sQLNdiRxSettings, "");
    root.write(kRxFile, R"({"a":"x","b":"y","c":"UDP"})");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a:x,b:y,c:UDP\n");
    root.write(kRxFile, " \n");
    EXPECT_FALSE(engine.get_ndi_rx_settings(kRxFile, engine.m_sQLNdiRxSettings));
    EXPECT_EQ(engine.m_sQLNdiRxSettings, config("UDP"));
}

}  // namespace
