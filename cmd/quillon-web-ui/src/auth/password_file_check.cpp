/*
 * Checks the content of a password file and logs why it cannot serve as a bcrypt hash. The state
 * last reported is kept in one static variable under a lock, so concurrent logins repeat no
 * message while the file stays as it is.
 */
#include "auth/password_file_check.h"

#include <glog/logging.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <tuple>

#include "auth/password.h"

namespace webui {

namespace {

// What tells one state of the file from the next: a rewrite changes its
// modification time or inode, an edit in place its time or size.
using FileState = std::tuple<dev_t, ino_t, off_t, time_t, long>;

std::optional<FileState> state_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::string why_unusable(std::string_view content) {
    if (content.empty()) return "it is empty";
    // Tested before the plain length check, which would otherwise report this common slip only as
    // one byte too many.
    if (content.size() == kBcryptHashLength + 1 && content.back() == '\n' &&
        is_bcrypt_hash(content.substr(0, kBcryptHashLength)))
        return "it ends with a line break after the hash";
    if (content.size() != kBcryptHashLength)
        return "it holds " + std::to_string(content.size()) + " bytes where a bcrypt hash has " +
               std::to_string(kBcryptHashLength);
    return "it holds no bcrypt hash of version 2a, 2b or 2y";
}

}  // namespace

void check_password_file(const std::string& path, std::string_view content) {
    static std::mutex lock;
    static std::optional<FileState> reported;
    std::lock_guard guard(lock);
    if (is_bcrypt_hash(content)) {
        // Forgetting the state lets the same bad file, put back later, be logged again.
        reported.reset();
        return;
    }
    const std::optional<FileState> now = state_of(path);
    // When stat fails there is no state to compare, so the message is logged on every such call.
    if (now && now == reported) return;
    reported = now;
    LOG(ERROR) << "Password file " << path << " cannot be used: " << why_unusable(content)
               << ". Every login fails until it holds a bcrypt hash alone, or is removed so that "
                  "the default password applies.";
}

}  // namespace webui
