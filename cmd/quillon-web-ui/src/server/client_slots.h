#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace webui {

// Counts the connections being served, in all and per client address, so
// that one client's idle or slow connections cannot take every thread. When
// the server or a client is full, a connection that waits on its client is
// ended to make room for a new one: one that waits for a request head (idle
// between requests, or sending its head slowly), which costs nothing the
// server must keep, or one receiving the body of a client without a session;
// one receiving a logged-in client's body only when there is neither.
class ClientSlots {
  public:
    using Id = std::uint64_t;

    // What a connection is doing, in the order in which connections give way.
    enum class Phase {
        waiting,               // for a request head, or lingering after its last answer
        body_without_session,  // receiving a body from a client without a session
        body_in_session,       // receiving a body from a logged-in client
        busy,                  // being answered: never ended to make room
    };

    ClientSlots(std::size_t total, std::size_t per_client)
        : total_(total), per_client_(per_client) {}

    // Takes a slot for a new connection, socket fd, from address; it starts
    // out waiting for its head. When the limits are reached, one connection
    // that may give way is shut down and its slot taken over: the client's
    // own when it is at its share, else one of the client that holds the
    // most; of those a head before a body, the longest in its phase first.
    // nullopt when every connection that could give way is busy.
    std::optional<Id> take(const std::string& address, int fd);
    void set_phase(Id id, Phase phase);
    // Gives back a slot; must come before its socket is closed, so that a
    // socket number is never shut down once it may name another connection.
    void give_back(Id id);

  private:
    struct Slot {
        std::string address;
        int fd;
        Phase phase;
        std::uint64_t since;  // a sequence number, not a time
    };
    std::optional<Id> victim(const std::string& address, bool at_share, bool in_session) const;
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
