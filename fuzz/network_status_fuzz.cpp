// The web UI's reading of the network status commands' output: the address
// printed by /bin/ip-for-iface, the gateway of the route query and the mDNS
// name avahi-resolve-address reports.
//
// Input: three parts cut by "%%" lines: what ip-for-iface prints, what
// "ip route get 1.2.3.4" prints and what avahi-resolve-address prints. Each
// stand-in prints its part and succeeds.

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "system/network_status.h"

namespace {

const char* const kCommands[] = {"/bin/ip-for-iface", "/path/ip", "/path/avahi-resolve-address"};

// Stand-ins that print the file beside them named "<command>.out".
void install_stand_ins() {
    for (const char* command : kCommands) {
        const std::string out = fuzz::root().path(std::string(command) + ".out");
        fuzz::root().write(command, "#!/bin/sh\nexec /bin/cat '" + out + "'\n");
        chmod(fuzz::root().path(command).c_str(), 0755);
    }
    setenv("PATH", fuzz::root().path("/path").c_str(), 1);
}

// Words as the C locale's white space cuts them.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (size_t pos = 0;;) {
        pos = text.find_first_not_of(" \t\n\v\f\r", pos);
        if (pos == text.npos) return out;
        const size_t end = text.find_first_of(" \t\n\v\f\r", pos);
        out.emplace_back(text.substr(pos, end == text.npos ? text.npos : end - pos));
        pos = end;
    }
}

// "<address> 1.2.3.4 via <gateway> dev <word>" across both outputs, the route
// query's after the address's.
std::string expected_gateway(const std::string& own, const std::string& route) {
    const std::vector<std::string> w = words(own + route);
    if (w.size() >= 6 && w[1] == "1.2.3.4" && w[2] == "via" && w[4] == "dev") return w[3];
    return "-";
}

bool is_address(const std::string& text) {
    unsigned char buf[16];
    return text.find('\0') == text.npos && (inet_pton(AF_INET, text.c_str(), buf) == 1 ||
                                            inet_pton(AF_INET6, text.c_str(), buf) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (install_stand_ins(), true);
    (void)installed;
    const auto parts = fuzz::parts(data, size, 3);
    for (size_t k = 0; k < parts.size(); ++k)
        fuzz::root().write(std::string(kCommands[k]) + ".out", parts[k]);

    const webui::NetworkStatus net = webui::getNetworkParams();

    // The address is the first word ip-for-iface prints.
    const std::vector<std::string> own = words(parts[0]);
    FUZZ_CHECK(net.Addr == (own.empty() ? "-" : own.front()));
    FUZZ_CHECK(net.Gate == expected_gateway(parts[0], parts[1]));
    // The name is the resolver's second word, asked only for an address
    // (there is no fallback address here); shorter than "x.local" plus one
    // byte it is unknown, otherwise shown without ".local".
    const std::vector<std::string> resolved = words(parts[2]);
    const std::string name = is_address(net.Addr) && resolved.size() >= 2 ? resolved[1] : "";
    FUZZ_CHECK(net.AvahiName == (name.size() < 8 ? "unknown" : name.substr(0, name.size() - 6)));
    return 0;
}
