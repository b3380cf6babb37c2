#pragma once

#include <string_view>

namespace webui {

// Four decimal numbers 0-255 joined by ".", the whole text and nothing else.
// Leading zeros are refused: some tools read them as octal.
bool is_dotted_ipv4(std::string_view text);

// The DHCP time-out: a whole number of seconds from 1 to kLongestDhcpTimeout
// (a day), decimal digits without sign or leading zeros.
inline constexpr unsigned kLongestDhcpTimeout = 86400;
bool is_dhcp_timeout(std::string_view text);

// A DNS label: 1 to 63 letters, digits and "-", not beginning or ending with "-".
bool is_dns_label(std::string_view text);

// A byte below 0x20 or DEL: no value the user types holds one, and a line
// break would split a one-line file.
bool has_control_character(std::string_view text);

// host:port, the host a dotted IPv4 address or a DNS name, the port 1-65535
// without leading zeros.
bool is_host_port(std::string_view text);

// A whole percentage 0-100 without leading zeros.
bool is_percentage(std::string_view text);

}  // namespace webui
