#pragma once

// Tells a receiver that waits for its source when the registry folder may
// have changed, so that it reads the entries again only then rather than on
// every retry. Every entry written (through a rename), removed or added
// changes the folder's times. Two changes within one tick of the file-system
// clock can leave them equal, so a look only counts as settled once the
// folder's last change lies well before it; an unsettled folder, or one that
// cannot be examined, is read on every retry, and every folder is read again
// after half a minute whatever its times say.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ndi_loopback {

class RegistryWatch {
  public:
    explicit RegistryWatch(std::string dir);

    // True when the folder may differ from when the caller last read it; the
    // caller reads it right after a true answer.
    bool may_have_changed();
    // Makes the next question answer true.
    void forget() { seen_.reset(); }

  private:
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        int64_t modified_ns;
        int64_t changed_ns;

        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp() const;

    const std::string dir_;
    std::optional<Stamp> seen_;  // the folder as last read, once settled
    std::chrono::steady_clock::time_point read_at_;
};

}  // namespace ndi_loopback
