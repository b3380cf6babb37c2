/*
 * Turns files received in a form into files on disk. Helpers cut the browser's name to its last
 * element, test a name against the system's own /tmp files and report an upload's size. Storing
 * puts the bytes under a hidden staging name in the target's folder and renames that over the
 * target. A spilled upload is hard-linked to its staging name when possible and copied otherwise,
 * while an in-memory one is written out.
 */
#include "forms/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "file_replace/file_replace.h"

namespace webui {

namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::size_t kCopyChunk = 1u << 20;

// The files the system itself keeps in /tmp, and the prefixes of its own
// temporary and log files there.
constexpr std::array<const char*, 9> kSystemTmpFiles = {
    "quillon-update-lock",    "quillon-update-package",
    "quillon-dec1-cap",       "quillon-dec2-cap",
    "quillon-dec-cap",        "quillon-led-display",
    "ql_start_test",          "quillon-update-progress-pipe",
    "quillon-dashboard-pipe",
};
constexpr std::array<const char*, 2> kSystemTmpPrefixes = {"quillon-upload-", "quillon-web-ui"};

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Copies in chunks of at most kCopyChunk bytes, so a large upload never has to fit in memory. The
// caller keeps ownership of out and removes the partly written file on failure.
bool copy_spilled(const std::string& from, int out, std::string* error) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return *error = errno_text("open upload"), false;
    const auto buffer = std::make_unique<char[]>(kCopyChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer.get(), kCopyChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false, *error = errno_text("read upload");
            break;
        }
        if (n == 0) break;
        if (!file_replace::write_all(out, {buffer.get(), static_cast<std::size_t>(n)})) {
            ok = false, *error = errno_text("write");
            break;
        }
    }
    close(in);
    return ok;
}

// A large upload already lies in a temporary file of its own: on the same file
// system it is linked into place rather than copied, so it never takes its
// room twice. False (nothing changed) when it cannot be linked there.
bool link_spilled(const std::string& spilled, const std::string& folder, const std::string& path,
                  mode_t mode, std::string* error) {
    // The process id and the counter keep uploads stored at the same time from sharing a staging
    // name. Should the name exist all the same, link fails and the caller copies instead.
    static std::atomic<unsigned> counter{0};
    const std::string staging =
        folder + "/.quillon-upload-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(spilled.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Mode and contents are settled before the file gets its new name, so the target never shows
    // up with another mode or with bytes not yet flushed. Both names share one inode, so the mode
    // changes for the temporary file too.
    const bool ready = fchmod(fd, mode) == 0 && fsync(fd) == 0;
    close(fd);
    if (!ready || link(spilled.c_str(), staging.c_str()) != 0) return false;
    if (rename(staging.c_str(), path.c_str()) == 0) return true;
    *error = errno_text("rename onto " + path);
    unlink(staging.c_str());
    return false;
}

}  // namespace

// A name ending in a slash or backslash gives empty text, which refused_package_name turns down.
std::string last_path_element(const std::string& browser_name) {
    const std::size_t slash = browser_name.find_last_of("/\\");
    return slash == std::string::npos ? browser_name : browser_name.substr(slash + 1);
}

// Slashes are not looked for here, so the name must already be cut to its last element. The dot
// rule also covers "." and "..".
std::string refused_package_name(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kNameMax) return "the name is too long";
    if (name.front() == '.') return "the name begins with a dot";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the name holds a control character";
    for (const char* own : kSystemTmpFiles)
        if (name == own) return "the name is one of the system's own files";
    // rfind from position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the name.
    for (const char* prefix : kSystemTmpPrefixes)
        if (name.rfind(prefix, 0) == 0) return "the name is one of the system's own files";
    return "";
}

std::optional<std::uint64_t> upload_size(const FormFile& file) {
    if (file.temp_path.empty()) return file.data.size();
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the spill file gives nullopt,
    // not the size of its target.
    if (lstat(file.temp_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool store_upload(const FormFile& file, const std::string& named, mode_t mode, std::string* error) {
    // Links are resolved first so that the staging file lies in the folder of the file really
    // replaced: rename cannot cross file systems.
    const std::string path = file_replace::resolved_path(named);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // A failed link is not final, as the copy below still runs. It may leave text in *error, so
    // *error counts only when the result is false.
    if (!file.temp_path.empty() && link_spilled(file.temp_path, folder, path, mode, error))
        return true;
    std::string staging = folder + "/.quillon-upload-XXXXXX";
    // mkostemp fills in the X's in place and creates the file readable by its owner only, until
    // fchmod below gives it the wanted mode.
    const int out = mkostemp(staging.data(), O_CLOEXEC);
    if (out < 0) return *error = errno_text("create " + staging), false;
    bool ok = true;
    if (!file.temp_path.empty()) {
        ok = copy_spilled(file.temp_path, out, error);
    } else if (!file_replace::write_all(out, {file.data.data(), file.data.size()})) {
        ok = false, *error = errno_text("write " + staging);
    }
    if (ok && (fchmod(out, mode) != 0 || fsync(out) != 0))
        ok = false, *error = errno_text("write " + staging);
    // The descriptor is closed whatever happened before, but a close error is reported only if
    // nothing failed earlier, so the first cause is kept.
    if (close(out) != 0 && ok) ok = false, *error = errno_text("close " + staging);
    if (ok && rename(staging.c_str(), path.c_str()) != 0)
        ok = false, *error = errno_text("rename onto " + path);
    if (!ok) unlink(staging.c_str());
    return ok;
}

}  // namespace webui
