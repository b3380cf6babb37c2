#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh file-system root for one test: etc/, tmp/ (world-writable and
// sticky, as on the device), dev/ with a sparse dev/mem large enough for every
// physical address the programs map. Sets QUILLON_ROOT
// for this process while it lives and removes the tree afterwards (unless
// QUILLON_KEEP_ROOT is set, for looking at a failure).
class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& dir() const { return dir_; }
    // The host path of an absolute system path, e.g. path("/etc/hostname").
    std::string path(std::string_view absolute) const;

    void write(std::string_view absolute, std::string_view content) const;
    std::string read(std::string_view absolute) const;
    bool exists(std::string_view absolute) const;

  private:
    std::string dir_;
};

// Size of the simulated physical memory file.
inline constexpr std::size_t kDevMemSize = 0x44000000;

}  // namespace testing_support
