/*
 * Checks passwords while limiting how often a client may fail and how many comparisons run
 * together. A check first looks up the client's hold, then compares under a semaphore slot, then
 * records the outcome. The mutex covers only the client table and is not held during the slow
 * comparison, so other clients' lookups need not wait for it.
 */
#include "login_guard.h"

#include <algorithm>

#include "password.h"

namespace webui {

LoginGuard loginGuard;

bool LoginGuard::check(const std::string& client, const std::string& password,
                       const std::string& hash) {
    if (held_back(client)) return false;
    slots_.acquire();
    const bool matched = bcrypt_matches(password, hash);
    slots_.release();
    record(client, matched);
    return matched;
}

bool LoginGuard::held_back(const std::string& client) {
    std::lock_guard lock(mtx_);
    const auto it = clients_.find(client);
    return it != clients_.end() && std::chrono::steady_clock::now() < it->second.held_until;
}

void LoginGuard::record(const std::string& client, bool matched) {
    std::lock_guard lock(mtx_);
    if (matched) {
        clients_.erase(client);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Only a new client can make the table grow, so a known one never causes others to be
    // forgotten.
    if (clients_.size() >= kMaxClients && clients_.count(client) == 0) {
        // Forget clients that are no longer held back; when all still are, the
        // one whose hold ends first.
        std::erase_if(clients_, [&](const auto& entry) { return entry.second.held_until <= now; });
        if (clients_.size() >= kMaxClients)
            clients_.erase(std::min_element(clients_.begin(), clients_.end(),
                                            [](const auto& a, const auto& b) {
                                                return a.second.held_until < b.second.held_until;
                                            }));
    }
    Record& r = clients_[client];
    ++r.failures;
    if (r.failures >= kFreeFailures) {
        // The fifth failure in a row gives 1 second, the sixth 2, the tenth 32; from the eleventh
        // on 64 is cut to kLongestHold. The cap of 6 also keeps the shift in range. The count
        // outlives the hold, so the next failure holds longer.
        const int doublings = std::min(r.failures - kFreeFailures, 6);
        r.held_until = now + std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings),
                                                            kLongestHold);
    }
}

}  // namespace webui
