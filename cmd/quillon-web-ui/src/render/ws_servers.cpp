/*
 * Splits Host header values and builds websocket addresses from them or from the device's own
 * addresses.
 */
#include "render/ws_servers.h"

namespace webui {

namespace {

// Where a trailing ":port" begins, or npos. A bracketed IPv6 literal keeps its
// colons.
std::size_t port_separator(const std::string& host) {
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos) return colon;
    const std::size_t bracket = host.rfind(']');
    // The last colon lies inside the brackets: [::1] has no port, while [::1]:80 splits after the
    // bracket.
    if (bracket != std::string::npos && bracket > colon) return std::string::npos;
    // Several colons without brackets are taken as a bare IPv6 address such as ::1, not as a host
    // and port.
    if (bracket == std::string::npos && host.find(':') != colon) return std::string::npos;
    return colon;
}

}  // namespace

std::string generateWSAddr(const std::string& addr, const std::string& port) {
    return "ws://" + addr + ":" + port;
}

std::string host_without_port(const std::string& host) {
    // Without a port the separator is npos, and substr then gives the whole host.
    return host.substr(0, port_separator(host));
}

std::string port_of_host(const std::string& host) {
    const std::size_t colon = port_separator(host);
    return colon == std::string::npos ? "" : host.substr(colon + 1);
}

WSServers ws_servers_for(const std::string& host, const std::string& port, const std::string& addr,
                         const std::string& addrFb) {
    WSServers ws;
    const std::string name = host_without_port(host);
    if (name.find(".local") == std::string::npos) {
        ws.Primary = generateWSAddr(name, port);
        return ws;
    }
    // An address of "-" is left out, and a fallback equal to addr adds no backup.
    if (addr != "-") ws.Primary = generateWSAddr(addr, port);
    if (addrFb != "-" && addrFb != addr) ws.Backup = generateWSAddr(addrFb, port);
    return ws;
}

}  // namespace webui
