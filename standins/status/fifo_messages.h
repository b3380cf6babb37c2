#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// Messages from a named FIFO as its writers send them: one message is what one
// writer puts in between its open and its close, so a message ends when the
// writers have all closed.
namespace fifo_messages {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// Makes the FIFO (mode 0600) when path does not exist. False, with the reason
// in error, when path is something other than a FIFO or cannot be made.
bool prepare(const std::string& path, std::string& error);

// Hands every non-empty message to deliver until stop is set (looked at every
// 200 ms). A message longer than kMaxMessageBytes is dropped, with one line
// on standard error.
void read(const std::string& path, const std::atomic<bool>& stop,
          const std::function<void(std::string)>& deliver);

}  // namespace fifo_messages
