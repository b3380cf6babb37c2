#include "server/client_slots.h"

#include <sys/socket.h>

#include <functional>

namespace webui {

std::optional<ClientSlots::Id> ClientSlots::longest_waiting(const std::string* of_address) const {
    std::optional<Id> found;
    std::uint64_t since = 0;
    for (const auto& [id, slot] : slots_) {
        if (!slot.waiting || (of_address != nullptr && slot.address != *of_address)) continue;
        if (!found || slot.waiting_since < since) found = id, since = slot.waiting_since;
    }
    return found;
}

void ClientSlots::drop(std::map<Id, Slot>::iterator it) {
    const auto client = by_client_.find(it->second.address);
    if (--client->second == 0) by_client_.erase(client);
    slots_.erase(it);
}

bool ClientSlots::make_room(const std::string& address) {
    const auto mine = by_client_.find(address);
    const bool at_share = mine != by_client_.end() && mine->second >= per_client_;
    if (!at_share && slots_.size() < total_) return true;
    std::optional<Id> victim;
    if (at_share) {
        victim = longest_waiting(&address);
    } else {
        // The clients that hold the most give way first; a client with a
        // single connection is reached last.
        std::multimap<std::size_t, std::string, std::greater<>> by_count;
        for (const auto& [client, count] : by_client_) by_count.emplace(count, client);
        for (auto it = by_count.begin(); it != by_count.end() && !victim; ++it)
            victim = longest_waiting(&it->second);
    }
    if (!victim) return false;
    const auto it = slots_.find(*victim);
    // Its thread sees the end of the connection and finishes on its own.
    shutdown(it->second.fd, SHUT_RDWR);
    drop(it);
    return true;
}

std::optional<ClientSlots::Id> ClientSlots::take(const std::string& address, int fd) {
    std::lock_guard lock(mtx_);
    if (!make_room(address)) return std::nullopt;
    const Id id = next_id_++;
    slots_.emplace(id, Slot{address, fd, true, sequence_++});
    ++by_client_[address];
    return id;
}

void ClientSlots::set_waiting(Id id, bool waiting) {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(id);
    if (it == slots_.end()) return;
    it->second.waiting = waiting;
    if (waiting) it->second.waiting_since = sequence_++;
}

void ClientSlots::give_back(Id id) {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(id);
    if (it != slots_.end()) drop(it);
}

}  // namespace webui
