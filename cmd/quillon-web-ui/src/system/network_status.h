#pragma once

#include <chrono>
#include <memory>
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
// The network state. Its commands run once per request: later calls in the
// same request get the same answer. A request without a session takes the
// state another request fetched a moment ago, if there is one, so that
// anyone on the network cannot make the device run commands at will.
NetworkStatus getNetworkParams();

// The network state of one request, while it lives on this thread.
class NetworkRequestScope {
  public:
    NetworkRequestScope();
    ~NetworkRequestScope();
    NetworkRequestScope(const NetworkRequestScope&) = delete;
    NetworkRequestScope& operator=(const NetworkRequestScope&) = delete;

    struct State;

  private:
    std::unique_ptr<State> state_;
    State* outer_;
};

// The request has a session: it sees the state as it is now.
void networkParamsForSession();
// The network was changed: no request may reuse the state fetched before.
void forgetNetworkParams();

// How long a request without a session may reuse the state another fetched.
inline constexpr std::chrono::seconds kRecentNetwork{5};
// The clock that measures it; tests move their own on instead of waiting.
using NetworkClock = std::chrono::steady_clock::time_point (*)();
void setNetworkClock(NetworkClock now);

}  // namespace webui
