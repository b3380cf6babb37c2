/*
 * Gives the stored text of the output sources: each getter hands its own path to one shared
 * reader, which reads the file anew on every call and keeps nothing.
 */
#include "system/sources.h"

#include <glog/logging.h>

#include "platform/root_path.h"
#include "system/files.h"

namespace webui {

namespace {

std::string current_source(const char* file) {
    const std::optional<std::string> text = read_file(platform::root_path(file));
    if (!text) LOG(INFO) << "Could not read " << file;
    // An unreadable file and an empty one both give "None", but only the first is logged. Other
    // text is returned untrimmed, a final line feed included.
    return text && !text->empty() ? *text : "None";
}

}  // namespace

std::string getCurrentSource1Name() { return current_source(kSource1NameFile); }
std::string getCurrentSource1Ip() { return current_source(kSource1IpFile); }
std::string getCurrentFoSourceName() { return current_source(kFoSource1NameFile); }
std::string getCurrentFoSourceIp() { return current_source(kFoSource1IpFile); }
std::string getCurrentSource2Name() { return current_source(kSource2NameFile); }
std::string getCurrentSource2Ip() { return current_source(kSource2IpFile); }
std::string getCurrentFoSource2Name() { return current_source(kFoSource2NameFile); }
std::string getCurrentFoSource2Ip() { return current_source(kFoSource2IpFile); }

}  // namespace webui
