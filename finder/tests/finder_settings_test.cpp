/*
 * Checks the two readers of settings files against files written below a temporary root. One
 * reader hands back a line of plain text with a success flag, the other builds the configuration
 * text for the NDI library from the discovery settings. Each case states the file's content, or
 * that there is no file, and the exact result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "NDIFInder.h"
#include "testing/temp_root.h"

namespace {

constexpr const char* kExtraAddresses = "/etc/ndi-config.json";
constexpr const char* kDiscovery = "/etc/quillon-ndinet-find-settings.json";

struct OneLineCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    bool found;
    std::string data;
};

class OneLineReading : public ::testing::TestWithParam<OneLineCase> {};

// A successful read prints nothing, while a failed one prints the path, so the output is compared
// whole in both cases.
TEST_P(OneLineReading, KeepsWhatTheLastLineReadLeft) {
    testing_support::TempRoot root;
    if (GetParam().file) root.write(kExtraAddresses, *GetParam().file);
    NDIFinder finder;
    std::string data;
    testing::internal::CaptureStdout();
    EXPECT_EQ(finder.get_source_data(kExtraAddresses, data), GetParam().found);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(data, GetParam().data);
    EXPECT_EQ(printed, GetParam().found ? "" : "/etc/ndi-config.json file read failed.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineReading,
    ::testing::Values(OneLineCase{"NoFinalBreak", "10.1.1.1,10.1.1.2", true, "10.1.1.1,10.1.1.2"},
                      OneLineCase{"FinalBreak", "10.1.1.1,10.1.1.2\n", false, ""},
                      OneLineCase{"TwoLines", "10.1.1.1\n10.1.1.2", true, "10.1.1.2"},
                      OneLineCase{"Empty", "", false, ""},
                      OneLineCase{"Missing", std::nullopt, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DiscoveryCase {
    const char* name;
    std::optional<std::string> file;
    std::string config;
};

class DiscoveryConfig : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryConfig, GivesTheConfigurationText) {
    testing_support::TempRoot root;
    if (GetParam().file) root.write(kDiscovery, *GetParam().file);
    NDIFinder finder;
    std::string config;
    finder.get_ndi_config(config);
    EXPECT_EQ(config, GetParam().config);
}

// The switch decides first: with NDIDisServ empty the address is ignored. With it on, a missing
// address key gives no networks member, an empty address gives an empty discovery string, and an
// address cut off by the end of the file is used as far as it goes, here 10.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryConfig,
    ::testing::Values(
        DiscoveryCase{"On", "{\"NDIDisServ\":\"NDIDisServEn\",\"NDIDisServIP\":\"10.0.0.9\"}\n",
                      R"({"ndi":{"networks":{"discovery":"10.0.0.9"}}})"},
        DiscoveryCase{"SwitchEmpty", "{\"NDIDisServ\":\"\",\"NDIDisServIP\":\"10.0.0.9\"}\n",
                      R"({"ndi":{}})"},
        DiscoveryCase{"OnWithoutAddress", "{\"NDIDisServ\":\"NDIDisServEn\"}\n", R"({"ndi":{}})"},
        DiscoveryCase{"OnEmptyAddress", "{\"NDIDisServ\":\"NDIDisServEn\",\"NDIDisServIP\":\"\"}",
                      R"({"ndi":{"networks":{"discovery":""}}})"},
        DiscoveryCase{"TruncatedAddress", R"({"NDIDisServ":"NDIDisServEn","NDIDisServIP":"10.0)",
                      R"({"ndi":{"networks":{"discovery":"10.0"}}})"},
        DiscoveryCase{"Missing", std::nullopt, R"({"ndi":{}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscoveryConfigText, AddressIsOneJsonStringWhateverItHolds) {
    testing_support::TempRoot root;
    // As the web UI's JSON writer stores it: quote, backslash, & and a line break.
    root.write(kDiscovery,
               R"({"NDIDisServ":"NDIDisServEn","NDIDisServIP":"a\"}},\"x\":\"\\ \u0026\n"})"
               "\n");
    NDIFinder finder;
    std::string config;
    finder.get_ndi_config(config);
    const auto parsed = nlohmann::json::parse(config);
    EXPECT_EQ(parsed, nlohmann::json::parse(
                          R"({"ndi":{"networks":{"discovery":"a\"}},\"x\":\"\\ &\n"}}})"));
}

}  // namespace
