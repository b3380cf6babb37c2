/*
 * Finds the IPv4 address of eth0 and tells whether a source shares its first three parts.
 * SetIpSubNet must have found a valid address first; until then IsIpInSameSubnet answers false for
 * every source.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "NdiReceiver.h"
#include "ip_helpers.h"

std::string NdiReceiver::getIPAddress() {
    std::string address;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return address;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so that test must come
        // first.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(entry->ifa_name, "eth0") != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        // Copied out: the list's pointer need not be aligned for a sockaddr_in.
        sockaddr_in in{};
        std::memcpy(&in, entry->ifa_addr, sizeof in);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        // The loop runs on, so with several IPv4 addresses on eth0 the last one listed wins.
        address = text;
        std::printf(" 01 IP name %s \n", address.c_str());
    }
    freeifaddrs(list);
    return address;
}

void NdiReceiver::SetIpSubNet() {
    m_sIPAddress = getIPAddress();
    if (validateIP(m_sIPAddress)) {
        std::printf("Local IP : %s\n", m_sIPAddress.c_str());
        m_bSubNetAvailable = true;
    }
}

bool NdiReceiver::IsIpInSameSubnet(const std::string& sSourceIP) {
    if (!m_bSubNetAvailable) return false;
    const auto source = split(sSourceIP, '.');
    const auto local = split(m_sIPAddress, '.');
    if (source.size() != 4 || local.size() != 4) return false;
    for (int i = 0; i < 3; ++i) {
        if (source[i] != local[i]) {
            std::printf("Source IP : %s is not in same subnet\n", sSourceIP.c_str());
            return false;
        }
    }
    return true;
}
