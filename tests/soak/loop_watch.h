#pragma once

// Follows the dual-output program's main loop from outside, to tell when it
// has nothing left to do after a change.
//
// Each pass of the loop reads both engines' rate flags and restarts both
// decoders when one changed, then takes each output in turn: reprograms and
// restarts it when its format code changed, and ends its part with a pause of
// a second and the output's status file replaced (output 1's first). A flag
// that changes during a pass is taken only by the next one, so a restart can
// still be due seconds after the pictures that cause it began to be pushed,
// with nothing printed meanwhile. Once a whole pass has begun after the
// pictures began, and ended, without the program printing that it follows a
// change, no restart is due.

#include <sys/stat.h>

#include <string>

#include "testing/child_process.h"

namespace soak {

class LoopWatch {
  public:
    // The status files that end output 1's and output 2's part of a pass.
    LoopWatch(const testing_support::ChildProcess& program, std::string status_file_1,
              std::string status_file_2);

    // Passes count from now on.
    void start_over();

    // Reads what the program printed and replaced since the last look.
    // Returns false when it printed that it follows a change (a new rate flag
    // or format code, a decoder stopped or started); passes then count from
    // now on.
    bool look();

    // A pass of the loop began after the last start over, and ended.
    bool whole_pass() const { return stage_ == kWholePass; }

  private:
    // A pass seen whole: output 2's status file replaced (a pass ends), then
    // output 1's (the next pass, begun after it), then output 2's (it ends).
    enum Stage { kAwaitPassEnd, kAwaitNextPass, kAwaitItsEnd, kWholePass };
    struct Version {
        ino_t inode = 0;
        timespec modified{};
        bool operator==(const Version& o) const {
            return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
                   modified.tv_nsec == o.modified.tv_nsec;
        }
    };
    static Version version_of(const std::string& path);
    const std::string& awaited() const;
    bool printed_change();

    const testing_support::ChildProcess& program_;
    std::string status_files_[2];
    size_t read_ = 0;           // of the program's output
    std::string pending_line_;  // printed, its end not yet
    Stage stage_ = kAwaitPassEnd;
    Version awaited_version_;  // of the awaited file when its stage began
};

}  // namespace soak
