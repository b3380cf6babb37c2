#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Files replaced whole: the new content goes into a temporary file beside the
// old one, is synced, and only then renamed over it, so a reader or a power cut
// sees either the old file or the complete new one. A path that is a symbolic
// link stays one: the file it points to is replaced, in that file's folder
// (installations that keep /etc read-only link some of its files into a
// writable folder). A link in a folder that others may write to (/tmp) is
// never followed: anyone could have planted it there, so it is replaced
// itself, as the kernel's own protection of such links would have it.
// Used by every program that rewrites settings, lists, captured frames or
// status.
namespace file_replace {

// Whether a replacement waits for the disk. Settings, lists and frames do, so
// that a power cut leaves the old file or the new one; status rewritten every
// second is only renamed whole, sparing the board's flash a sync a second.
enum class sync_mode { to_disk, none };

// The file path finally names: its links followed while each stands in a
// folder that only its owner (this process's user or root) writes to, a
// link's relative target counting from the link's folder. A chain that does
// not end is left as it is.
std::string resolved_path(const std::string& path);

// Writes all of `content` to `fd`, going on after a signal; false on any other
// failure, with errno saying why.
bool write_all(int fd, std::string_view content);

class staged_file {
  public:
    // new_mode: permission bits of a file that does not exist yet (less the
    // process's file creation mask). An existing file keeps its own
    // permission bits (0777, never setuid, setgid or sticky), less
    // dropped_bits; in a folder that others may write to (/tmp) it may have
    // been planted, so the new file gets new_mode as if there were none.
    explicit staged_file(std::string path, mode_t new_mode = 0666, mode_t dropped_bits = 0,
                         sync_mode sync = sync_mode::to_disk);
    ~staged_file();  // removes a temporary that was not committed
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    // Writes (and syncs) the whole content to the temporary; the old file is
    // untouched. Several staged files can be made complete before any commits.
    bool write(std::string_view content);
    // Renames the temporary over the file.
    bool commit();
    // What failed last, with the file's path.
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what);

    std::string path_;
    mode_t new_mode_;
    mode_t dropped_bits_;
    sync_mode sync_;
    std::string temporary_;
    bool staged_ = false;
    std::string error_;
};

// Stages and commits content in one step; on failure path is left as it was
// and *error (when given) says why.
bool replace_file(const std::string& path, std::string_view content, mode_t new_mode = 0666,
                  std::string* error = nullptr);

// Removes from folder the temporaries that programs killed halfway through a
// replacement left behind: regular files named "<file>.new-<pid>-<n>" whose
// process no longer runs. Run by each program at start on the folders it
// writes. Returns how many were removed.
int remove_stale_temporaries(const std::string& folder);

}  // namespace file_replace
