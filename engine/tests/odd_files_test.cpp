// The engine's readers of outside files against folders, FIFOs, a link to
// /dev/zero, a 100 MB file and binary junk where their files belong.

#include "testing/odd_files.h"

#include <gtest/gtest.h>

#include <string>

#include "NdiReceiver.h"

namespace {

using testing_support::FileReader;

// Each read function builds its own engine, so nothing parsed from one file can carry over into
// the next read. The two modes are joined into one text because the rows of kReaders share a
// signature that returns a string.
std::string settings_read() {
    NdiReceiver engine;
    engine.m_pWebUISettingsFileName = "/etc/quillon-dec1-settings.json";
    engine.UpdateWebUISettings();
    return std::to_string(engine.m_nScreenSaverMode) + " " + std::to_string(engine.m_nTallyMode);
}

// The name starts as "before" so that the text shows whether the reader left it alone, emptied it
// or filled it. The returned bool stands in front as 0 or 1.
std::string name_read() {
    NdiReceiver engine;
    std::string name = "before";
    return std::to_string(engine.get_source_data("/etc/quillon-source1-name", name)) + " " + name;
}

std::string list_read() {
    NdiReceiver engine;
    std::string address;
    return std::to_string(engine.GetSourceURLAddress("HOST (CAM)", address)) + " " + address;
}

// The profile goes to the constructor because it changes how the same settings file is read:
// kReaders runs this function twice on one path, with different content for each profile.
std::string receive_settings_read(const engine_profile& profile) {
    NdiReceiver engine(profile);
    std::string config = "before";
    engine.get_ndi_rx_settings("/etc/quillon-ndinet-rx-settings.json", config);
    return config;
}

std::string capture_info_read() {
    NdiReceiver engine;
    engine.m_pCaptureInfoFileName = "/etc/quillon-cap1-frame-info-setup.json";
    const bool read = engine.readCaptureFormat();
    return std::to_string(read) + " " + std::to_string(engine.m_stCaptureFormat.width);
}

// Reports only the size of the loaded buffer, so a change in its bytes would go unnoticed here.
std::string splash_read(const char* path) {
    NdiReceiver engine;
    engine.loadSplashScreenFile(path);
    return std::to_string(engine.m_nSplashScreenBufferSize);
}

// The path in a row and the path its read function opens are written separately and must stay
// equal, or the reader is tested against a file it does not open. The source list needs the x
// delimiter in its raw string because the key "HOST (CAM)" contains a closing parenthesis followed
// by a quote, which would end a plain raw string early.
const FileReader kReaders[] = {
    {"per_decoder_settings", "/etc/quillon-dec1-settings.json",
     R"({"ScreenSaverMode":"BlackSS","TallyMode":"TallyOn"})", settings_read},
    {"source_name", "/etc/quillon-source1-name", "HOST (CAM)", name_read},
    {"source_list", "/etc/quillon_ndi_src.json",
     R"x({"HOST (CAM)":"10.0.0.6:5961","None":"None"})x", list_read},
    {"receive_settings", "/etc/quillon-ndinet-rx-settings.json", R"({"Rxpm":"UDP"})",
     [] { return receive_settings_read(kDualOutputProfile); }},
    {"receive_settings_by_position", "/etc/quillon-ndinet-rx-settings.json",
     R"({"NDIDisServ":"ndidisservon","NDIDisServIP":"10.0.0.9","Rxpm":"UDP"})",
     [] { return receive_settings_read(kUhdProfile); }},
    {"capture_description", "/etc/quillon-cap1-frame-info-setup.json",
     R"({"rez_x":"1280","rez_y":"720","FourCC":"2","frame_rate_N":"60000",)"
     R"("frame_rate_D":"1001","line_strides":"1000"})",
     capture_info_read},
    {"still_splash", "/etc/still.encoded", std::string(1000, 's'),
     [] { return splash_read("/etc/still.encoded"); }},
    {"captured_frame", "/etc/dec1_captured_frame.encoded", std::string(1000, 'c'),
     [] { return splash_read("/etc/dec1_captured_frame.encoded"); }},
};

TEST(OddFiles, NeitherStopNorSinkTheEngineReaders) {
    for (const FileReader& reader : kReaders) testing_support::expect_odd_files_handled(reader);
}

}  // namespace
