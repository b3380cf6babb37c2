#include "server/host_check.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "forms/validate.h"
#include "platform/root_path.h"
#include "render/ws_servers.h"
#include "server/sockaddr_record.h"
#include "system/files.h"
#include "system/network_status.h"

namespace webui {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_port(const std::string& text) {
    return text.size() <= 5 && std::all_of(text.begin(), text.end(),
                                           [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The name or address a Host value carries, lower case, without port,
// brackets or a final dot; nullopt when the value is malformed.
std::optional<std::string> host_name_of(const std::string& header) {
    const std::string port = port_of_host(header);
    if (!is_port(port)) return std::nullopt;
    std::string host = lower(host_without_port(header));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || host.find_first_of("/\\@ \t[]") != std::string::npos) return std::nullopt;
    // A NUL byte would end the name early for the C library's address reader
    // ("127.0.0.1\0.evil"); no name holds any control byte.
    if (has_control_character(host)) return std::nullopt;
    return host;
}

bool is_loopback_or_local_address(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    const bool is_v4 = inet_pton(AF_INET, host.c_str(), &v4) == 1;
    const bool is_v6 = !is_v4 && inet_pton(AF_INET6, host.c_str(), &v6) == 1;
    if (!is_v4 && !is_v6) return false;
    if (is_v4 && (ntohl(v4.s_addr) >> 24) == 127) return true;
    if (is_v6 && IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        if (a->ifa_addr == nullptr) continue;
        if (is_v4 && a->ifa_addr->sa_family == AF_INET)
            found = record_of<sockaddr_in>(a->ifa_addr).sin_addr.s_addr == v4.s_addr;
        else if (is_v6 && a->ifa_addr->sa_family == AF_INET6) {
            const sockaddr_in6 in6 = record_of<sockaddr_in6>(a->ifa_addr);
            found = IN6_ARE_ADDR_EQUAL(&in6.sin6_addr, &v6);
        }
    }
    freeifaddrs(list);
    return found;
}

bool names_device(const std::string& host, std::string device_name) {
    device_name = lower(device_name);
    const std::size_t end = device_name.find_first_of(" \t\r\n");
    if (end != std::string::npos) device_name.resize(end);
    if (device_name.empty()) return false;
    return host == device_name || host == device_name + ".local";
}

bool is_host_name(const std::string& host) {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) == 0 && names_device(host, name)) return true;
    const std::optional<std::string> file = read_file(platform::root_path("/etc/hostname"));
    return file && names_device(host, *file);
}

// The names the network status reports: the address the device was given,
// its fallback address and its mDNS name. These need commands, so they are
// asked only when the cheaper checks fail.
bool is_reported_name(const std::string& host) {
    const NetworkStatus net = getNetworkParams();
    return host == net.Addr || host == net.AddrFb ||
           (net.AvahiName != "unknown" && names_device(host, net.AvahiName));
}

}  // namespace

bool host_is_this_device(const std::string& header) {
    const std::optional<std::string> host = host_name_of(header);
    if (!host || *host == "-") return false;
    return *host == "localhost" || is_loopback_or_local_address(*host) || is_host_name(*host) ||
           is_reported_name(*host);
}

}  // namespace webui
