#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chips {

// Collects the register accesses of one transfer and appends them to the bus's
// log in one write, so lines of concurrent processes never interleave.
class TransactionLog {
  public:
    explicit TransactionLog(int bus) : bus_(bus) {}
    ~TransactionLog();
    TransactionLog(const TransactionLog&) = delete;
    TransactionLog& operator=(const TransactionLog&) = delete;

    void record(uint8_t addr, const std::string& key, bool write, std::optional<uint8_t> value,
                const char* result);

  private:
    int bus_;
    std::string lines_;
};

}  // namespace chips
