#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "auth/login_guard_queue.h"

namespace webui {

// Guards the password checks: a few bcrypt comparisons at most run at once
// (each takes a good part of a second of processor time), and a client that
// keeps failing is held back: after kFreeFailures failures in a row its
// further attempts are refused unchecked for a time that doubles with every
// failure, up to kLongestHold. An attempt counts as a failure from the moment
// it is let through, so a burst of parallel attempts gets no more checks than
// the same attempts one after another. Attempts that wait for a check go by
// their client's failures so far, fewest first: while many addresses keep
// guessing, a client without failures waits only for a running check to end,
// never behind their attempts in line.
class LoginGuard {
  public:
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kLongestHold{60};
    static constexpr std::size_t kMaxClients = 1024;

    // Whether password matches hash for this client; false without checking
    // while the client is held back.
    bool check(const std::string& client, const std::string& password, const std::string& hash);
    // The same with the comparison given: matches runs only when the client
    // is not held back.
    bool check(const std::string& client, const std::function<bool()>& matches);
    // How many attempts wait for a check to end.
    std::size_t waiting() const { return checks_.waiting(); }

  private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point held_until{};
    };
    // Counts an attempt as failed and gives its place in line: the client's
    // failures before it. Nothing when the client is held back.
    std::optional<int> let_through(const std::string& client);
    void make_room(std::chrono::steady_clock::time_point now);
    static void hold_from_now(Record& r);

    std::mutex mtx_;
    std::map<std::string, Record> clients_;
    CheckQueue checks_{3};
};

extern LoginGuard loginGuard;

}  // namespace webui
