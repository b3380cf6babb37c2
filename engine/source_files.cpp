#include <cstdio>
#include <fstream>
#include <iterator>

#include "NdiReceiver.h"
#include "flat_json.h"
#include "platform/root_path.h"
#include "run_command.h"

namespace {

constexpr const char* kFinderSourceList = "/etc/quillon_ndi_src.json";

bool read_last_line(const std::string& path, std::string& line) {
    std::ifstream in(platform::root_path(path));
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const auto cut = content.rfind('\n');
    line = cut == std::string::npos ? content : content.substr(cut + 1);
    return !line.empty();
}

}  // namespace

bool NdiReceiver::get_source_data(const std::string& sFileName, std::string& sData) {
    if (read_last_line(sFileName, sData)) return true;
    std::printf("%s file read failed.\n", sFileName.c_str());
    return false;
}

// The finder's list is a flat JSON object of names and addresses. A name is
// resolved only where it stands as a whole key, so "CAM" never takes the
// address of "STUDIO CAM".
bool NdiReceiver::GetSourceURLAddress(const std::string& sNDIName, std::string& sURLAddress) {
    sURLAddress = "None";
    std::string list;
    if (!read_last_line(kFinderSourceList, list)) return false;
    const auto members = parse_flat_json_object(list);
    if (!members) return false;
    for (const auto& [name, address] : *members) {
        if (name == sNDIName) {
            sURLAddress = address;
            return true;
        }
    }
    return false;
}

bool NdiReceiver::CheckSourcePresence(const std::string& sURLAddress) {
    const auto colon = sURLAddress.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string host = sURLAddress.substr(0, colon);
    // A leading dash would be taken by ping as an option.
    if (host.front() == '-') return false;
    if (run_command({"ping", "-c1", "-w1", host}) == 0) return true;
    std::printf("Check source presence of %s is failed.\n", host.c_str());
    return false;
}
