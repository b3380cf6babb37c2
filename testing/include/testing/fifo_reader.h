#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// The outside reader of a named FIFO, such as the dashboard's: makes the FIFO
// when it does not exist and keeps it open for reading, taking what each
// writer puts in between its open and its close as one message.
class FifoReader {
  public:
    explicit FifoReader(std::string path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // What each open-write-close cycle brought, in order. A writer that opens
    // again before the reader has seen the close lands in the same cycle.
    std::vector<std::string> cycles() const;
    // The JSON objects received, cycles split where one object ends and the
    // next begins.
    std::vector<std::string> messages() const;
    // Waits until a message equal to text has arrived, counting from message
    // index from; returns its index, or -1 on time-out.
    long wait_for(const std::string& text, std::chrono::milliseconds timeout,
                  size_t from = 0) const;

  private:
    void run();
    void read_cycles();
    std::vector<std::string> split_messages() const;

    std::string path_;
    bool stop_ = false;
    bool finished_ = false;  // the reading thread has returned
    mutable std::mutex mtx_;
    mutable std::condition_variable cv_;
    std::vector<std::string> cycles_;
    std::thread thread_;
};

}  // namespace testing_support
