// The finder's readers of outside files against folders, FIFOs, a link to
// /dev/zero, a 100 MB file and binary junk where their files belong.

#include "testing/odd_files.h"

#include <gtest/gtest.h>

#include <string>

#include "NDIFInder.h"

namespace {

using testing_support::FileReader;

std::string extra_addresses_read() {
    NDIFinder finder;
    std::string data = "before";
    return std::to_string(finder.get_source_data("/etc/ndi-config.json", data)) + " " + data;
}

std::string discovery_read() {
    NDIFinder finder;
    std::string config;
    finder.get_ndi_config(config);
    return config;
}

// The sound list below gives "1 1": its count of 2 includes the None entry, which leaves one
// source to read.
std::string list_read() {
    NDIFinder finder;
    NdiSrcList list;
    const bool read = finder.NDIFinderFileListRead(list, "/etc/NDIFinderSrcList.json");
    return std::to_string(read) + " " + std::to_string(list.size());
}

// Each row joins a path with sound content for it and the function that reads it and returns the
// outcome as text.
const FileReader kReaders[] = {
    {"extra_addresses", "/etc/ndi-config.json", "10.1.1.1,10.1.1.2", extra_addresses_read},
    {"discovery_settings", "/etc/quillon-ndinet-find-settings.json",
     R"({"NDIDisServ":"NDIDisServEn","NDIDisServIP":"10.0.0.9"})", discovery_read},
    {"finder_list", "/etc/NDIFinderSrcList.json",
     R"x({"count":2,"list":{"HOST (CAM)":"10.0.0.6:5961","None":"None"}})x", list_read},
};

TEST(OddFiles, NeitherStopNorSinkTheFinderReaders) {
    for (const FileReader& reader : kReaders) testing_support::expect_odd_files_handled(reader);
}

}  // namespace
