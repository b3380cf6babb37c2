#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "NdiReceiver.h"
#include "flat_json.h"
#include "platform/root_path.h"
#include "run_command.h"

namespace {

constexpr const char* kFinderSourceList = "/etc/quillon_ndi_src.json";
// Room for any NDI source name ("MACHINE (Source)") with plenty to spare.
constexpr size_t kMaxNameFileBytes = 1024;
// A zero byte, and line breaks other than the one that ends a line.
constexpr std::string_view kNotInAName{"\0\r\v\f", 4};

bool read_last_line(const std::string& path, std::string& line) {
    std::ifstream in(platform::root_path(path));
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const auto cut = content.rfind('\n');
    line = cut == std::string::npos ? content : content.substr(cut + 1);
    return !line.empty();
}

enum class bounded_read { missing, whole, too_long };

// Reads at most limit bytes of a file; one byte more tells that it is longer.
bounded_read read_bounded(const std::string& path, size_t limit, std::string& content) {
    std::ifstream in(platform::root_path(path), std::ios::binary);
    if (!in) return bounded_read::missing;
    content.resize(limit + 1);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<size_t>(in.gcount()));
    return content.size() > limit ? bounded_read::too_long : bounded_read::whole;
}

}  // namespace

bool NdiReceiver::get_source_data(const std::string& sFileName, std::string& sData) {
    std::string content;
    const auto read = read_bounded(sFileName, kMaxNameFileBytes, content);
    if (read == bounded_read::missing) {
        m_sUnusableNameFiles.erase(sFileName);
        std::printf("%s file read failed.\n", sFileName.c_str());
        return false;
    }
    const auto cut = content.rfind('\n');
    sData = cut == std::string::npos ? content : content.substr(cut + 1);
    // An oversized file, or a name with a zero byte or a line break of its own,
    // is no name: it must not reach the log or the NDI library. It is reported
    // once, not at every pass, until the file changes.
    if (read == bounded_read::too_long || sData.find_first_of(kNotInAName) != std::string::npos) {
        sData.clear();
        if (m_sUnusableNameFiles.insert(sFileName).second)
            std::printf(
                "%s holds no usable source name (longer than %zu bytes, or a zero byte "
                "or line break in the name).\n",
                sFileName.c_str(), kMaxNameFileBytes);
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
