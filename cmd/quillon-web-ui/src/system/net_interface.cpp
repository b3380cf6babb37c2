/*
 * Reads one interface's state from a single getifaddrs snapshot. That list has one entry per
 * address, not per interface, so the loop meets the same name several times and sorts the entries
 * by address family. Two helpers turn the raw socket addresses into text.
 */
#include "system/net_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>

#include "server/sockaddr_record.h"

namespace webui {

namespace {

std::string format_hardware_address(const unsigned char* bytes, std::size_t len) {
    bool all_zero = true;
    for (std::size_t i = 0; i < len; ++i) all_zero = all_zero && bytes[i] == 0;
    if (all_zero) return "";  // loopback and tunnel devices carry no real address
    std::string text;
    for (std::size_t i = 0; i < len; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", i ? ":" : "", bytes[i]);
        text += pair;
    }
    return text;
}

std::string ipv4_text(const sockaddr* sa) {
    // Starts out empty so that a null pointer, such as an absent netmask, gives "".
    char buf[INET_ADDRSTRLEN] = "";
    if (sa != nullptr) {
        const sockaddr_in in = record_of<sockaddr_in>(sa);
        inet_ntop(AF_INET, &in.sin_addr, buf, sizeof buf);
    }
    return buf;
}

}  // namespace

InterfaceInfo query_interface(const std::string& name) {
    InterfaceInfo info;
    info.exists = if_nametoindex(name.c_str()) != 0;
    if (!info.exists) return info;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return info;
    // From here on an empty ipv4_addresses means the interface has none, not that reading failed.
    info.addresses_known = true;
    for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        // An entry may have no address, so the null test must come before the family is read.
        if (ifa->ifa_addr == nullptr || name != ifa->ifa_name) continue;
        const int family = ifa->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            const sockaddr_ll ll = record_of<sockaddr_ll>(ifa->ifa_addr);
            info.hardware_address = format_hardware_address(ll.sll_addr, ll.sll_halen);
        } else if (family == AF_INET) {
            const sockaddr_in in = record_of<sockaddr_in>(ifa->ifa_addr);
            const bool loopback = (ntohl(in.sin_addr.s_addr) >> 24) == 127;
            info.ipv4_addresses.push_back(
                {loopback, ipv4_text(ifa->ifa_addr), ipv4_text(ifa->ifa_netmask)});
        }
    }
    freeifaddrs(list);
    return info;
}

}  // namespace webui
