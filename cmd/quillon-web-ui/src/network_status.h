#pragma once

#include <string>

namespace webui {

// The network state handed to the page templates (as Net) and to the network
// file templates.
struct NetworkStatus {
    std::string Iface;
    std::string Method;
    std::string Addr;
    std::string Mask;
    std::string Gate;
    std::string Timeout;
    std::string AddrFb;
    std::string MaskFb;
    std::string Mac;
    std::string AvahiName;
};

// What getMyIP reports; "-" stands for unknown.
struct MyIP {
    std::string addr = "-";
    std::string mask = "-";
    std::string mac;
    std::string gate = "-";
    std::string timeout = "-";
    std::string addrFb = "-";
    std::string maskFb = "-";
};

MyIP getMyIP();
std::string getNetworkConfMethod();
std::string getAvahiNameForAddr(const std::string& addr);
NetworkStatus getNetworkParams();

}  // namespace webui
