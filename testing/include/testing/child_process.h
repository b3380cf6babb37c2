#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Runs a program of the project as a child process, collecting its standard
// output and standard error (merged) so a test can wait for lines and signal it.
class ChildProcess {
  public:
    // argv[0] is the program path (started through program_command). env entries
    // are added to (or replace in) the test's own environment.
    ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the output contains text (after position from); returns the
    // position just past it, or nullopt on time-out.
    std::optional<size_t> wait_for(const std::string& text, std::chrono::milliseconds timeout,
                                   size_t from = 0);
    // What it printed, from position from on.
    std::string output(size_t from = 0) const;
    void signal(int sig) const;
    // Waits for the exit; returns the wait status (again on later calls), or
    // nullopt on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  private:
    void pump(int fd);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int exit_status_ = 0;
    mutable std::mutex mtx_;
    std::condition_variable cv_;
    std::string out_;
    bool eof_ = false;
    std::thread reader_;
};

// Path of a program built in this tree, e.g. built_program("dual/app/vandor-decode-app").
std::string built_program(const std::string& relative);

}  // namespace testing_support
