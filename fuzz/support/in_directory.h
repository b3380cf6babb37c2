#pragma once

// The process's working directory moved for one input and moved back, so
// that the fuzzer's own relative paths (corpus folders) stay valid and no
// input sees another's.

#include <filesystem>

namespace fuzz {

class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(previous_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace fuzz
