#pragma once

#include <mutex>
#include <set>
#include <string>

namespace webui {

// The valid session values, in memory only: a restart logs everybody out.
class SessionTable {
  public:
    bool contains(const std::string& value) const;
    void add(const std::string& value);
    void remove(const std::string& value);

  private:
    mutable std::mutex mtx_;
    std::set<std::string> values_;
};

extern SessionTable authorizedSessions;

inline constexpr std::size_t kSessionLength = 100;

// Checks that the operating system's secure random source answers; false when
// it does not, and no session can be made.
bool prepare_session_source();

// A new session value: 100 letters a-z, A-Z from the secure random source.
std::string generateSessionHash();

}  // namespace webui
