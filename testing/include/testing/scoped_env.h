#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Sets an environment variable of this process while it lives and then puts
// back what was there (or removes it), so that a test case leaves nothing
// behind for the cases run after it in the same process.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace testing_support
