#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace webui {

// Counts the connections being served, in all and per client address, so
// that one client's idle or slow connections cannot take every thread. A
// connection that waits for a request head (idle between requests, or sending
// its head slowly) costs the server nothing it must keep: when the server or
// a client is full, such a connection is ended to make room for a new one.
class ClientSlots {
  public:
    using Id = std::uint64_t;

    ClientSlots(std::size_t total, std::size_t per_client)
        : total_(total), per_client_(per_client) {}

    // Takes a slot for a new connection, socket fd, from address; it starts
    // out waiting for its head. When the limits are reached, one connection
    // that waits for its head is shut down and its slot taken over: the
    // client's own longest-waiting one when it is at its share, else the
    // longest-waiting one of the client that holds the most. nullopt when
    // every connection that could give way is busy.
    std::optional<Id> take(const std::string& address, int fd);
    // The connection waits for a request head, or (busy) its head has arrived
    // and it is being answered.
    void set_waiting(Id id, bool waiting);
    // Gives back a slot; must come before its socket is closed, so that a
    // socket number is never shut down once it may name another connection.
    void give_back(Id id);

  private:
    struct Slot {
        std::string address;
        int fd;
        bool waiting;
        std::uint64_t waiting_since;  // a sequence number, not a time
    };
    std::optional<Id> longest_waiting(const std::string* of_address) const;
    bool make_room(const std::string& address);
    void drop(std::map<Id, Slot>::iterator it);

    const std::size_t total_;
    const std::size_t per_client_;
    std::mutex mtx_;
    Id next_id_ = 0;
    std::uint64_t sequence_ = 0;
    std::map<Id, Slot> slots_;
    std::map<std::string, std::size_t> by_client_;
};

}  // namespace webui
