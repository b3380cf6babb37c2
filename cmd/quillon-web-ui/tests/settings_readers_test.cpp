// The NDI settings the settings page writes, read by their real readers: the
// engine's NDI receive configuration and the finder's discovery setting (the
// finder run as a program, its configuration as the NDI library received it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "NdiReceiver.h"
#include "json_settings.h"
#include "testing/child_process.h"
#include "webui_fixture.h"

using namespace webui_test;
using nlohmann::json;

namespace {

// Posts settings through the web UI's forms, then checks them through the programs that read the
// stored files. NdiReceiver turns them into the engine's receive configuration, and the finder
// runs as a child process on the same root, its call log showing what it passed to the NDI
// library. One test checks that accepted values reach both; the other checks that refused values
// change nothing for either. The call log must go after each finder run, because the helper takes
// the first matching call it finds.
class SettingsReaders : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        start_and_login();
    }
    json engine_configuration() {
        NdiReceiver engine;
        std::string text;
        engine.get_ndi_rx_settings("/etc/quillon-ndinet-rx-settings.json", text);
        return json::parse(text);
    }
    // The configuration text the finder handed to the NDI library.
    json finder_configuration() {
        const std::string log = ui.root().path("/var/ndi-calls.log");
        testing_support::ChildProcess finder(
            {testing_support::built_program("finder/quillon-source-find-app"), "-run"},
            {{"QUILLON_ROOT", ui.root().dir()}, {"NDI_STANDIN_LOG", log}});
        // The log is read only once the finder has ended, so no line in it is half written.
        finder.wait_exit(60s);
        std::istringstream lines(ui.root().read("/var/ndi-calls.log"));
        for (std::string line; std::getline(lines, line);) {
            const json call = json::parse(line);
            // Each log line is a JSON object whose "config" is itself JSON text in a string, hence
            // the second parse.
            if (call["call"] == "find_create_v3")
                return json::parse(call["config"].get<std::string>());
        }
        // Null stands for a finder that never made the call. Callers that expect no discovery
        // server test is_object() first, because a const null value cannot be indexed by key.
        return nullptr;
    }
};

}  // namespace

TEST_F(SettingsReaders, ReceiveModeAndDiscoveryServerReachTheEngineAndTheFinder) {
    const struct {
        std::string body;
        const char* receiving;  // the one transport the engine receives on
        const char* discovery;  // nullptr: no discovery server
    } cases[] = {
        {"rxpm=Multicast&ndidisserv=NDIDisServEn&ndidisservip=10.0.0.9", "multicast", "10.0.0.9"},
        {"rxpm=UDP&ndidisserv=NDIDisServDis&ndidisservip=10.0.0.9", "unicast", nullptr},
        {"rxpm=Multi-TCP&ndidisserv=NDIDisServEn&ndidisservip=host.example%2C10.0.0.8%3A5959",
         "tcp", "host.example,10.0.0.8:5959"},
    };
    for (const auto& c : cases) {
        auto r = client->post("/settings", "button=multicast_settings&" + c.body);
        ASSERT_EQ(r->status, 200) << c.body;

        const json engine = engine_configuration();
        // One transport must be on and the other two off. For rxpm=UDP the comparison expects
        // false for tcp, false for multicast and true for unicast.
        for (const char* transport : {"tcp", "multicast", "unicast"})
            EXPECT_EQ(engine["ndi"][transport]["recv"]["enable"],
                      std::string(transport) == c.receiving)
                << c.body << " " << transport;
        const json finder = finder_configuration();
        if (c.discovery) {
            EXPECT_EQ(engine["ndi"]["networks"]["discovery"], c.discovery) << c.body;
            EXPECT_EQ(finder["ndi"]["networks"]["discovery"], c.discovery) << c.body;
        } else {
            EXPECT_FALSE(engine["ndi"].contains("networks")) << c.body;
            EXPECT_FALSE(finder.is_object() && finder["ndi"].contains("networks")) << c.body;
        }
        std::filesystem::remove(ui.root().path("/var/ndi-calls.log"));
    }
}

// Words that carry what the readers look for are refused, and the readers go on
// seeing what the page shows: NDI audio off, no discovery server.
TEST_F(SettingsReaders, WordsThatWouldMisleadTheReadersAreRefused) {
    // Stores a known state first: every refused post below must leave RGB, audio off and discovery
    // off as they are.
    ASSERT_EQ(client->post("/videoset", "hdmi1csc=RGB&NDIAudio=NDIAudioDis")->status, 200);
    ASSERT_EQ(client
                  ->post("/settings",
                         "button=multicast_settings&rxpm=UDP&ndidisserv=NDIDisServDis&"
                         "ndidisservip=10.0.0.9")
                  ->status,
              200);
    // Decoded, the values carry quotes, colons and commas around a switch word, or just the word
    // itself: the first is NDIAudio":NDIAudioEn. A reader that searches the text for such words
    // could take them for the real setting.
    const struct {
        const char* page;
        const char* body;
    } cases[] = {
        {"/videoset", "hdmi1csc=NDIAudio%22%3ANDIAudioEn"},
        {"/videoset", "hdmi1csc=NDIAudioxxxNDIAudioEn"},
        {"/videoset", "glowmode=x%5C%22%2C%22NDIAudio%22%3A%22NDIAudioEn"},
        {"/settings", "button=multicast_settings&ndidisservip=NDIDisServEn"},
        {"/settings", "button=multicast_settings&ndidisservip=10.0.0.9%22%2C%22NDIDisServEn"},
        {"/settings", "button=multicast_settings&ndidisserv=xNDIDisServEn"},
    };
    for (const auto& c : cases) {
        auto r = client->post(c.page, c.body);
        ASSERT_EQ(r->status, 200) << c.body;
        // A refusal is also answered with status 200, so only the message tells it from a save.
        EXPECT_TRUE(message_is_error(r)) << c.body << ": " << message_of(r);

        // A new receiver in each pass holds nothing from an earlier pass.
        NdiReceiver decoder;
        decoder.m_pWebUISettingsFileName = "/etc/quillon-dec1-settings.json";
        decoder.UpdateWebUISettings();
        EXPECT_FALSE(decoder.m_bNDIAudioEnable) << c.body;
        EXPECT_EQ(decoder.m_nColorSpace, 1) << c.body;
        std::string switch_word;
        ASSERT_TRUE(
            GetJsonString("/etc/quillon-ndinet-find-settings.json", "NDIDisServ", switch_word));
        EXPECT_EQ(switch_word, "NDIDisServDis") << c.body;
        EXPECT_FALSE(engine_configuration()["ndi"].contains("networks")) << c.body;
        const json finder = finder_configuration();
        EXPECT_FALSE(finder.is_object() && finder["ndi"].contains("networks")) << c.body;
        std::filesystem::remove(ui.root().path("/var/ndi-calls.log"));
    }
}
