#pragma once

#include <string>

#include "render/template_arguments.h"

namespace webui {

std::string generateWSAddr(const std::string& addr, const std::string& port);

// The host of a Host header value, without a trailing ":port".
std::string host_without_port(const std::string& host);
// The port of a Host header value, empty when it names none.
std::string port_of_host(const std::string& host);

// The websocket addresses of a service for a page requested through host: that
// host itself, or, when the browser came through the mDNS name (".local"), the
// device's address with its fallback address as the backup.
WSServers ws_servers_for(const std::string& host, const std::string& port, const std::string& addr,
                         const std::string& addrFb);

}  // namespace webui
