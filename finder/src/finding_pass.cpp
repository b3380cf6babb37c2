/*
 * Runs one search for NDI sources and brings the stored lists up to date. Known sources, extra
 * addresses, groups and the discovery configuration are read first, with defaults where the
 * address or group file gives nothing. The finder then collects what the network shows, and the
 * result is merged into the known sources and written to both list files. Each path past a
 * successful NDIlib_initialize ends with its own NDIlib_destroy.
 */
#include <iostream>
#include <string>

#include "NDIFInder.h"
#include "ndi/ndi_lib.h"

namespace {

constexpr const char* kDefaultExtraAddresses = "192.168.123.123";
constexpr const char* kDefaultGroup = "nogroup";
constexpr uint32_t kWaitMs = 1000;
constexpr uint64_t kSearchMs = 1000;

std::string without_quotes(std::string text) {
    std::erase(text, '"');
    return text;
}

}  // namespace

bool NDIFinder::NDIFinderFindSrcs(bool RunOneTime) {
    if (!NDIlib_initialize()) return false;
    std::cout << "[ NDIFinder ] NDIFinderFindSrcs"
              << (RunOneTime ? " Run one time" : " Run until exit call") << std::endl;

    NdiSrcList sourceList;
    NDIFinderFileListRead(sourceList, NDIFinderSrcListFileName);
    NDIFinderListPrint(sourceList, 0);

    std::string offsubnetip;
    if (!get_source_data(NDIFinderOffSnSrcListFileName, offsubnetip))
        offsubnetip = kDefaultExtraAddresses;
    std::cout << "[ NDIFinder ] offsubnetip " << offsubnetip << std::endl;

    std::string groupname;
    if (!get_source_data(NDIFinderGroupListFileName, groupname)) groupname = kDefaultGroup;
    // A group file holding "studio" in quotes becomes Public,studio. Public stays in front
    // whatever the file names.
    groupname = "Public," + without_quotes(groupname);
    std::cout << "[ NDIFinder ] groupname " << groupname << std::endl;

    const NDIlib_find_create_t settings{true, groupname.c_str(), offsubnetip.c_str()};
    std::string ndi_config;
    get_ndi_config(ndi_config);
    std::cout << "[ NDIFinder ] ndi_config " << ndi_config << std::endl;

    NDIlib_find_instance_t pNDI_find = NDIlib_find_create_v3(&settings, ndi_config.c_str());
    if (pNDI_find == nullptr) {
        NDIlib_destroy();
        return false;
    }

    NDIFinderRunning = true;
    uint64_t delta = 0;
    const uint64_t start = getMonotonicValue();
    std::cout << "[ NDIFinder ] delta " << delta << std::endl;
    const NDIlib_source_t* p_sources = nullptr;
    uint32_t no_sources = 0;
    // A wait returns early when the set of sources changes, so the loop measures the time itself.
    // With a change at 300 ms and none after it, the second wait runs its full 1000 ms and the
    // search takes about 1300.
    while (NDIFinderRunning && delta < kSearchMs) {
        std::cout << "[ NDIFinder ] Looking for sources ..." << std::endl;
        NDIlib_find_wait_for_sources(pNDI_find, kWaitMs);
        p_sources = NDIlib_find_get_current_sources(pNDI_find, &no_sources);
        std::cout << "[ NDIFinder ] Source count from network " << no_sources << std::endl;
        delta = getMonotonicValue() - start;
        std::cout << "[ NDIFinder ] delta " << delta << std::endl;
    }

    std::cout << "[ NDIFinder ] comapare network source list to internal source list " << no_sources
              << std::endl;
    // An empty result leaves both files as they are. The merge has to come before
    // NDIlib_find_destroy, because the finder owns the array behind p_sources.
    if (no_sources > 0 && p_sources != nullptr) {
        merge_sources(sourceList, p_sources, no_sources);
        NDIFinderFileListWrite(sourceList, NDIFinderSrcListFileName);
        NDIFinderFileListWriteWebUI(sourceList, NDIFinderWebUIListFileName);
        NDIFinderListPrint(sourceList, 0);
    }

    std::cout << "NDIlib_find_destroy" << std::endl;
    NDIlib_find_destroy(pNDI_find);
    NDIlib_destroy();
    return true;
}
