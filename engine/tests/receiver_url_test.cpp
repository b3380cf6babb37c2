// Which address the engine hands the NDI library as a source's URL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "NdiReceiver.h"
#include "testing/temp_root.h"

namespace {

using nlohmann::json;

TEST(ReceiverUrl, OnlyAHostAndPortOutsideTheLocalNetworkIsAUrl) {
    const struct {
        bool local_known;
        const char* address;
        const char* url;  // nullptr: none
        bool subnet_line;
    } cases[] = {
        {true, "192.168.1.20:5961", nullptr, false},
        {true, "192.168.2.20:5961", "192.168.2.20:5961", true},
        {true, "None", nullptr, false},
        {true, "", nullptr, false},
        {true, "192.168.2.20", nullptr, false},
        {false, "192.168.2.20:5961", nullptr, false},
        {false, "None", nullptr, false},
    };
    for (const auto& c : cases) {
        testing_support::TempRoot root;
        const std::string log = root.path("/tmp/ndi-calls.log");
        setenv("NDI_STANDIN_LOG", log.c_str(), 1);
        NdiReceiver engine;
        // Overwrites what the constructor took from the machine, so the subnet comparison does not
        // depend on where the test runs.
        engine.m_sIPAddress = "192.168.1.10";
        engine.m_bSubNetAvailable = c.local_known;
        engine.m_sMainSrcName = "HOST (Cam)";
        engine.m_sMainSrcIp = c.address;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(engine.create_main_ndi_recv());
        ASSERT_TRUE(engine.reconnect_main_ndi_recv());
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        engine.disconnect_all_recv();
        unsetenv("NDI_STANDIN_LOG");

        std::ifstream in(log);
        std::string line;
        // The log is read in call order: creation first, then the reconnect, and both must carry
        // the same URL. Later lines are not looked at.
        for (const char* call : {"recv_create_v4", "recv_connect"}) {
            ASSERT_TRUE(std::getline(in, line));
            const auto j = json::parse(line);
            ASSERT_EQ(j["call"], call);
            // No URL must be logged as JSON null; an empty string would fail here.
            if (c.url == nullptr)
                EXPECT_TRUE(j["source"]["url"].is_null()) << c.address << " " << line;
            else
                EXPECT_EQ(j["source"]["url"], c.url) << c.address;
        }
        // The message is expected only for the foreign subnet; an unusable address or an unknown
        // local one stays silent.
        EXPECT_EQ(out.find("is not in same subnet") != std::string::npos, c.subnet_line)
            << c.address << ": " << out;
    }
}

}  // namespace
