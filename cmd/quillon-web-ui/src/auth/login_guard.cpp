/*
 * Decides whether a login attempt gets its costly comparison. let_through books the attempt as a
 * failure, checks_ then grants a slot by the failures booked before it, and the result either
 * drops the client's record or restarts its hold. mtx_ is free while an attempt waits or compares,
 * so records can change meanwhile.
 */
#include "auth/login_guard.h"

#include <algorithm>

#include "auth/password.h"

namespace webui {

LoginGuard loginGuard;

bool LoginGuard::check(const std::string& client, const std::string& password,
                       const std::string& hash) {
    return check(client, [&] { return bcrypt_matches(password, hash); });
}

bool LoginGuard::check(const std::string& client, const std::function<bool()>& matches) {
    const std::optional<int> rank = let_through(client);
    if (!rank) return false;
    checks_.enter(*rank);
    const bool matched = matches();
    checks_.leave();
    std::lock_guard lock(mtx_);
    const auto it = clients_.find(client);
    // A parallel success of the same client or make_room may have erased the record during the
    // comparison; the result still counts.
    if (it == clients_.end()) return matched;
    if (matched)
        clients_.erase(it);
    else
        hold_from_now(it->second);  // the hold runs from when the failure is known
    return matched;
}

void LoginGuard::hold_from_now(Record& r) {
    if (r.failures < kFreeFailures) return;
    // Failure 5 holds for 1 << 0 = 1 s, failure 10 for 32 s; from failure 11 on, 64 s is cut to
    // kLongestHold, 60 s.
    const int doublings = std::min(r.failures - kFreeFailures, 6);
    r.held_until =
        std::chrono::steady_clock::now() +
        std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), kLongestHold);
}

std::optional<int> LoginGuard::let_through(const std::string& client) {
    std::lock_guard lock(mtx_);
    const auto now = std::chrono::steady_clock::now();
    if (const auto it = clients_.find(client); it != clients_.end() && now < it->second.held_until)
        return std::nullopt;
    // Must come before the insertion: a fresh record has a held_until long past, so make_room
    // would erase it at once.
    if (clients_.size() >= kMaxClients && clients_.count(client) == 0) make_room(now);
    Record& r = clients_[client];
    const int before = r.failures++;
    hold_from_now(r);
    return before;
}

// Forgets clients that are no longer held back; when all still are, the one
// whose hold ends first.
void LoginGuard::make_room(std::chrono::steady_clock::time_point now) {
    std::erase_if(clients_, [&](const auto& entry) { return entry.second.held_until <= now; });
    if (clients_.size() >= kMaxClients)
        clients_.erase(
            std::min_element(clients_.begin(), clients_.end(), [](const auto& a, const auto& b) {
                return a.second.held_until < b.second.held_until;
            }));
}

}  // namespace webui
