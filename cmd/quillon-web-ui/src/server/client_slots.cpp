#include "server/client_slots.h"

#include <sys/socket.h>

#include <tuple>

namespace webui {

std::optional<ClientSlots::Id> ClientSlots::victim(const std::string& address, bool at_share,
                                                   bool in_session) const {
    // The clients that hold the most give way first, a client with a single
    // connection last; within a client a head before a body, and the longest
    // in its phase first.
    using Rank = std::tuple<std::size_t, Phase, std::uint64_t>;
    std::optional<Id> found;
    Rank best{};
    for (const auto& [id, slot] : slots_) {
        if (slot.phase == Phase::busy || (slot.phase == Phase::body_in_session) != in_session ||
            (at_share && slot.address != address))
            continue;
        const Rank rank{total_ - by_client_.at(slot.address), slot.phase, slot.since};
        if (!found || rank < best) found = id, best = rank;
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
    // Logged-in clients' bodies only when nothing else can give way.
    for (const bool in_session : {false, true}) {
        const std::optional<Id> chosen = victim(address, at_share, in_session);
        if (!chosen) continue;
        const auto it = slots_.find(*chosen);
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
