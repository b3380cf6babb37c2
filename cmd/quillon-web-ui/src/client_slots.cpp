/*
 * Keeps a total and a per-address count under one mutex; each successful take needs one give_back
 * with the same address.
 */
#include "client_slots.h"

namespace webui {

bool ClientSlots::take(const std::string& address) {
    std::lock_guard lock(mtx_);
    std::size_t& mine = by_client_[address];
    if (in_use_ >= total_ || mine >= per_client_) {
        // The lookup above may have just created this entry; refused addresses must not pile up.
        if (mine == 0) by_client_.erase(address);
        return false;
    }
    ++mine;
    ++in_use_;
    return true;
}

void ClientSlots::give_back(const std::string& address) {
    std::lock_guard lock(mtx_);
    const auto it = by_client_.find(address);
    if (it == by_client_.end()) return;
    --in_use_;
    if (--it->second == 0) by_client_.erase(it);
}

}  // namespace webui
