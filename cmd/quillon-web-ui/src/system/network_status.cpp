/*
 * Gathers the network state from the kernel, commands and stored files, and limits how often that
 * work runs. Two caches stand in front of fetch_network_params: one per request, reached through a
 * thread-local pointer that NetworkRequestScope sets, and one shared by all threads under a mutex.
 * getNetworkParams tries the request's copy, then, while the request has no session, the shared
 * one, and fetches last. networkParamsForSession turns reuse off for the current request;
 * forgetNetworkParams empties its copy and the shared one after a change.
 */
#include "system/network_status.h"

#include <arpa/inet.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/root_path.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/files.h"
#include "system/net_interface.h"
#include "system/network_setup.h"

namespace webui {

namespace {

constexpr std::size_t kDomainPartBytes = 6;  // ".local"
constexpr std::size_t kShortestName = 8;

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The gateway from "<addr> 1.2.3.4 via <gateway> dev <iface> ...": the address
// printed by ip-for-iface followed by the route query's answer.
std::string scan_gateway(std::string capture) {
    std::replace(capture.begin(), capture.end(), '\n', ' ');
    std::replace(capture.begin(), capture.end(), '\r', ' ');
    const std::vector<std::string> w = words(capture);
    if (w.size() >= 6 && w[1] == "1.2.3.4" && w[2] == "via" && w[4] == "dev") return w[3];
    return "-";
}

// A zero byte would cut the text short on its way to a command.
bool is_ip_address(const std::string& text) {
    unsigned char buf[16];
    return text.find('\0') == std::string::npos && (inet_pton(AF_INET, text.c_str(), buf) == 1 ||
                                                    inet_pton(AF_INET6, text.c_str(), buf) == 1);
}

}  // namespace

MyIP getMyIP() {
    MyIP ip;
    const InterfaceInfo iface = query_interface(networkIface);
    if (!iface.exists) LOG(ERROR) << "Could not get " << networkIface << " interface!";
    if (!iface.addresses_known)
        LOG(ERROR) << "Could not get addresses for " << networkIface << " interface!";
    ip.mac = iface.hardware_address;

    std::string capture;
    const CommandResult own =
        run_command({platform::root_path("/bin/ip-for-iface"), networkIface}, kQueryTimeLimit);
    capture = own.output;
    if (!own.ok) {
        LOG(INFO) << "Could not get ip for eth0 (" << own.error << ")";
    } else if (const std::vector<std::string> w = words(own.output); !w.empty()) {
        ip.addr = w.front();
    }

    // The mask comes from the kernel entry whose text equals the command's address; without a
    // match it stays "-".
    for (const Ipv4Address& a : iface.ipv4_addresses)
        if (!a.loopback && a.address == ip.addr) ip.mask = a.mask;

    const CommandResult route = run_command({"ip", "route", "get", "1.2.3.4"}, kQueryTimeLimit);
    // Appended to the address output because scan_gateway counts its words from that address on.
    capture += route.output;
    if (!route.ok)
        LOG(INFO) << "Could not get gateway (" << route.error << ")";
    else
        ip.gate = scan_gateway(capture);

    const nlohmann::json fallback = getJsonConfig(platform::root_path(kFallbackFile));
    if (fallback.is_object()) {
        ip.timeout = json_text_member(fallback, "timeout").value_or("-");
        ip.addrFb = json_text_member(fallback, "address").value_or("-");
        ip.maskFb = json_text_member(fallback, "mask").value_or("-");
    }
    return ip;
}

std::string getNetworkConfMethod() {
    std::optional<std::string> text = read_file(platform::root_path("/etc/network/interfaces"));
    if (!text) {
        LOG(ERROR) << "Could not open interfaces file";
        text = "";
    }
    // An unreadable file counts as empty and so as "dhcp". The search needs exactly these single
    // spaces.
    return text->find("iface " + networkIface + " inet static") != std::string::npos ? "static"
                                                                                     : "dhcp";
}

std::string getAvahiNameForAddr(const std::string& addr) {
    // Only an address goes to the resolver, never an option-like word such as
    // the "-" of an unknown address.
    const CommandResult r = is_ip_address(addr)
                                ? run_command({"avahi-resolve-address", addr}, kQueryTimeLimit)
                                : CommandResult{false, "", "not an address: " + addr};
    if (!r.ok) {
        LOG(INFO) << "Could not get avahi name";
        return "";
    }
    const std::vector<std::string> w = words(r.output);
    // The answer is the address followed by the name, so the second word is wanted.
    return w.size() >= 2 ? w[1] : "";
}

namespace {

// The last state fetched, with when; the generation grows with each change
// of the network, so that a fetch that began before one is not kept.
struct Recent {
    std::mutex mtx;
    // Called with mtx held, so a clock must not call back into this cache.
    NetworkClock now = std::chrono::steady_clock::now;
    std::optional<NetworkStatus> status;
    std::chrono::steady_clock::time_point at;
    std::uint64_t generation = 0;
};

Recent& recent() {
    static Recent r;
    return r;
}

std::optional<NetworkStatus> recent_status() {
    Recent& r = recent();
    std::lock_guard lock(r.mtx);
    // An expired state is passed over, not erased; the next fetch that is kept overwrites it.
    if (r.status && r.now() - r.at < kRecentNetwork) return r.status;
    return std::nullopt;
}

NetworkStatus fetch_network_params();

NetworkStatus fetch_and_remember() {
    Recent& r = recent();
    std::uint64_t generation;
    {
        // Held just long enough to read the number: the commands are slow, and other threads must
        // be able to use the cache or record a change meanwhile.
        std::lock_guard lock(r.mtx);
        generation = r.generation;
    }
    NetworkStatus net = fetch_network_params();
    std::lock_guard lock(r.mtx);
    // If the generation was 4 at the start and a change made it 5 during the fetch, the caller
    // still gets the result but it is not stored.
    if (generation == r.generation) {
        r.status = net;
        r.at = r.now();
    }
    return net;
}

// The recent state, or one fetched now: requests without a session that find
// none fetch one at a time, the others then reuse it.
NetworkStatus recent_or_fetched() {
    // Separate from the cache's mutex and held through the whole fetch, so a waiting request looks
    // at the cache only after the one before it has filled it.
    static std::mutex fetching;
    std::lock_guard lock(fetching);
    if (std::optional<NetworkStatus> recent = recent_status()) return *recent;
    return fetch_and_remember();
}

thread_local NetworkRequestScope::State* current_request = nullptr;

}  // namespace

struct NetworkRequestScope::State {
    std::optional<NetworkStatus> status;
    bool fetched = false;   // by this request, not reused from another
    bool may_reuse = true;  // no session (yet)
};

NetworkRequestScope::NetworkRequestScope()
    : state_(std::make_unique<State>()), outer_(current_request) {
    // Scopes may nest: the destructor puts the outer one back, so they must end on the same
    // thread, innermost first.
    current_request = state_.get();
}

NetworkRequestScope::~NetworkRequestScope() { current_request = outer_; }

void networkParamsForSession() {
    NetworkRequestScope::State* s = current_request;
    if (s == nullptr) return;
    s->may_reuse = false;
    // A state from recent_or_fetched leaves fetched false and is dropped here, so the next
    // getNetworkParams runs the commands. One fetched with reuse off is kept.
    if (!s->fetched) s->status.reset();
}

void forgetNetworkParams() {
    // The comma puts both resets under the if; outside a request only the shared state is cleared.
    if (NetworkRequestScope::State* s = current_request) s->status.reset(), s->fetched = false;
    Recent& r = recent();
    std::lock_guard lock(r.mtx);
    r.status.reset();
    ++r.generation;
}

void setNetworkClock(NetworkClock now) {
    Recent& r = recent();
    std::lock_guard lock(r.mtx);
    r.now = now;
}

NetworkStatus getNetworkParams() {
    NetworkRequestScope::State* s = current_request;
    // Outside a request scope nothing is reused, but the result still refreshes the shared state.
    if (s == nullptr) return fetch_and_remember();
    if (s->status) return *s->status;
    if (s->may_reuse) {
        s->status = recent_or_fetched();
    } else {
        s->status = fetch_and_remember();
        s->fetched = true;
    }
    return *s->status;
}

namespace {

NetworkStatus fetch_network_params() {
    const MyIP ip = getMyIP();
    NetworkStatus net;
    net.Method = getNetworkConfMethod();
    net.Addr = ip.addr;
    net.Mask = ip.mask;
    net.Gate = ip.gate;
    net.Timeout = ip.timeout;
    net.AddrFb = ip.addrFb;
    net.MaskFb = ip.maskFb;
    net.Mac = ip.mac;
    std::string name = getAvahiNameForAddr(ip.addr);
    if (name.empty()) name = getAvahiNameForAddr(ip.addrFb);
    // "quillon.local" has 13 bytes and gives "quillon". The suffix is cut by length, not compared,
    // and the size test also keeps the subtraction from wrapping on an empty name.
    net.AvahiName =
        name.size() < kShortestName ? "unknown" : name.substr(0, name.size() - kDomainPartBytes);
    return net;
}

}  // namespace

}  // namespace webui
