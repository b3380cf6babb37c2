#include <cstdio>
#include <string_view>

#include "NdiReceiver.h"
#include "flat_json.h"
#include "platform/root_path.h"
#include "run_command.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace {

constexpr const char* kFinderSourceList = "/etc/quillon_ndi_src.json";
// A zero byte, and line breaks other than the one that ends a line.
constexpr std::string_view kNotInAName{"\0\r\v\f", 4};

bool read_last_line(const std::string& path, std::string& line) {
    std::string content;
    if (small_file::read(platform::root_path(path), small_file::kSourceListLimit, content) !=
        small_file::outcome::read)
        return false;
    const auto cut = content.rfind('\n');
    line = cut == std::string::npos ? content : content.substr(cut + 1);
    return !line.empty();
}

}  // namespace

bool NdiReceiver::get_source_data(const std::string& sFileName, std::string& sData) {
    std::string content;
    const auto read =
        small_file::read(platform::root_path(sFileName), small_file::kNameLimit, content);
    if (read == small_file::outcome::missing) {
        m_sUnusableNameFiles.erase(sFileName);
        std::printf("%s file read failed.\n", sFileName.c_str());
        return false;
    }
    // A folder, FIFO, device or oversized file is no name (reported once by
    // the reader): like a file that cannot be opened.
    if (read != small_file::outcome::read) return false;
    const auto cut = content.rfind('\n');
    sData = cut == std::string::npos ? content : content.substr(cut + 1);
    // A name with a zero byte or a line break of its own is no name: it must
    // not reach the log or the NDI library. It is reported once, not at every
    // pass, until the file changes.
    if (sData.find_first_of(kNotInAName) != std::string::npos) {
        sData.clear();
        if (m_sUnusableNameFiles.insert(sFileName).second)
            std::printf("%s holds no usable source name (a zero byte or line break in the name).\n",
                        sFileName.c_str());
        return false;
    }
    m_sUnusableNameFiles.erase(sFileName);
    if (!sData.empty()) return true;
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
