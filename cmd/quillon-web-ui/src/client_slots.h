#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace webui {

// Counts the connections being served, in all and per client address, so
// that one client's idle or slow connections cannot take every thread.
class ClientSlots {
  public:
    ClientSlots(std::size_t total, std::size_t per_client)
        : total_(total), per_client_(per_client) {}

    // Takes a slot for a new connection from address; false when the server or
    // that client is at its limit.
    bool take(const std::string& address);
    // Gives back a slot taken for address.
    void give_back(const std::string& address);

  private:
    const std::size_t total_;
    const std::size_t per_client_;
    std::mutex mtx_;
    std::size_t in_use_ = 0;
    std::map<std::string, std::size_t> by_client_;
};

}  // namespace webui
