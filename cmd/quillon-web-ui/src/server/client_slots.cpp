#include "server/client_slots.h"

#include <sys/socket.h>

#include <functional>

namespace webui {

std::optional<ClientSlots::Id> ClientSlots::longest_in(Phase phase,
                                                       const std::string& address) const {
    std::optional<Id> found;
    std::uint64_t since = 0;
    for (const auto& [id, slot] : slots_) {
        if (slot.phase != phase || slot.address != address) continue;
        if (!found || slot.since < since) found = id, since = slot.since;
    }
    return found;
}

std::optional<ClientSlots::Id> ClientSlots::victim_in(Phase phase, const std::string& address,
                                                      bool at_share) const {
    if (at_share) return longest_in(phase, address);
    // The clients that hold the most give way first; a client with a single
    // connection is reached last.
    std::multimap<std::size_t, std::string, std::greater<>> by_count;
    for (const auto& [client, count] : by_client_) by_count.emplace(count, client);
    for (const auto& [count, client] : by_count)
        if (const auto victim = longest_in(phase, client)) return victim;
    return std::nullopt;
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
    for (const Phase phase :
         {Phase::waiting, Phase::body_without_session, Phase::body_in_session}) {
        const std::optional<Id> victim = victim_in(phase, address, at_share);
        if (!victim) continue;
        const auto it = slots_.find(*victim);
        // Its thread sees the end of the connection and finishes on its own.
        shutdown(it->second.fd, SHUT_RDWR);
        drop(it);
        return true;
    }
    return false;
}

std::optional<ClientSlots::Id> ClientSlots::take(const std::string& address, int fd) {
    std::lock_guard lock(mtx_);
    if (!make_room(address)) return std::nullopt;
    const Id id = next_id_++;
    slots_.emplace(id, Slot{address, fd, Phase::waiting, sequence_++});
    ++by_client_[address];
    return id;
}

void ClientSlots::set_phase(Id id, Phase phase) {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(id);
    if (it == slots_.end() || it->second.phase == phase) return;
    it->second.phase = phase;
    it->second.since = sequence_++;
}

void ClientSlots::give_back(Id id) {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(id);
    if (it != slots_.end()) drop(it);
}

}  // namespace webui
