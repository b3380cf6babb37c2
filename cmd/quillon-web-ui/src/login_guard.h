#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>

namespace webui {

// Guards the password checks: a few bcrypt comparisons at most run at once
// (each takes a good part of a second of processor time), and a client that
// keeps failing is held back: after kFreeFailures failures in a row its
// further attempts are refused unchecked for a time that doubles with every
// failure, up to kLongestHold.
class LoginGuard {
  public:
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kLongestHold{60};
    static constexpr std::size_t kMaxClients = 1024;

    // Whether password matches hash for this client; false without checking
    // while the client is held back.
    bool check(const std::string& client, const std::string& password, const std::string& hash);

  private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point held_until{};
    };
    bool held_back(const std::string& client);
    void record(const std::string& client, bool matched);

    std::mutex mtx_;
    std::map<std::string, Record> clients_;
    std::counting_semaphore<> slots_{3};
};

extern LoginGuard loginGuard;

}  // namespace webui
