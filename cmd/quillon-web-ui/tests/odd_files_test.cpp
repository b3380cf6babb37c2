// The web UI's readers of outside files against folders, FIFOs, a link to
// /dev/zero, a 100 MB file and binary junk where their files belong.

#include "testing/odd_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/root_path.h"
#include "system/device_status.h"
#include "system/files.h"
#include "system/sources.h"

namespace {

using testing_support::FileReader;

const FileReader kReaders[] = {
    {"source_name", webui::kSource1NameFile, "HOST (CAM)", webui::getCurrentSource1Name},
    {"display_name", "/etc/quillon-shortname", "FRONT", webui::getQuillonShortname},
    {"device_settings", "/etc/quillon-device-settings.json", R"({"Oled":"on"})",
     [] {
         return webui::read_json_quietly(platform::root_path("/etc/quillon-device-settings.json"))
             .dump();
     }},
};

TEST(OddFiles, NeitherStopNorSinkTheWebUiReaders) {
    for (const FileReader& reader : kReaders) testing_support::expect_odd_files_handled(reader);
}

}  // namespace
