#pragma once

#include <string>

namespace webui {

// Where the outputs page stores each output's main and failover source. The
// decoder reads the name files; the address files are read back by the page.
inline constexpr const char* kSource1NameFile = "/etc/quillon-source1-name";
inline constexpr const char* kSource1IpFile = "/etc/quillon-source1-ip";
inline constexpr const char* kFoSource1NameFile = "/etc/quillon-source1-name-decfailover";
inline constexpr const char* kFoSource1IpFile = "/etc/quillon-source1-ip-decfailover";
inline constexpr const char* kSource2NameFile = "/etc/quillon-source2-name";
inline constexpr const char* kSource2IpFile = "/etc/quillon-source2-ip";
inline constexpr const char* kFoSource2NameFile = "/etc/quillon-source2-name-decfailover";
inline constexpr const char* kFoSource2IpFile = "/etc/quillon-source2-ip-decfailover";

// The outputs' current sources as the outputs page stored them: each file's
// whole text, or "None" (the system's word for no source) when the file cannot
// be read or is empty.
std::string getCurrentSource1Name();
std::string getCurrentSource1Ip();
std::string getCurrentFoSourceName();
std::string getCurrentFoSourceIp();
std::string getCurrentSource2Name();
std::string getCurrentSource2Ip();
std::string getCurrentFoSource2Name();
std::string getCurrentFoSource2Ip();

}  // namespace webui
