/*
 * Reads files whole, replaces them through a temporary file and a rename, and reads JSON settings.
 * The replacement is written and synced under a name of its own first, so a reader of the path
 * finds either the old content or the new, not a half-written file. The JSON functions build on
 * read_file and turn failures into null instead of throwing.
 */
#include "files.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace webui {

namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name beside path that no other writer in this or another process uses.
std::string temporary_name(const std::string& path) {
    // The process id keeps processes apart and the counter keeps threads apart, as in
    // "a.conf.new-812-0" and then "a.conf.new-812-1".
    static std::atomic<unsigned> counter{0};
    return path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

bool replace_file(const std::string& path, std::string_view content, mode_t new_mode,
                  std::string* error) {
    const auto fail = [&](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return fail(path + ": not a regular file");
    // Same directory as the target, because rename cannot cross file systems.
    const std::string tmp = temporary_name(path);
    // O_EXCL makes the open fail if the name is already there, so nothing existing is overwritten.
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode);
    if (fd < 0) return fail("open " + path + ": " + errno_text());
    // The old file's mode is set with fchmod because the mode given to open is cut down by the
    // umask. The fsync comes before the rename, so that the path does not point to data that has
    // yet to reach the disk.
    bool ok = (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && write_all(fd, content) &&
              fsync(fd) == 0;
    // The text is built before close, which could change errno.
    std::string what = ok ? "" : "write " + path + ": " + errno_text();
    // A close error counts only when nothing failed earlier, so the first cause is the one
    // reported.
    if (close(fd) != 0 && ok) ok = false, what = "close " + path + ": " + errno_text();
    if (ok && rename(tmp.c_str(), path.c_str()) != 0)
        ok = false, what = "rename " + path + ": " + errno_text();
    if (!ok) {
        unlink(tmp.c_str());
        return fail(what);
    }
    return true;
}

void writeToFile(const std::string& fileName, const std::string& content) {
    LOG(INFO) << "trying to write " << content << " to " << fileName;
    if (!replace_file(fileName, content + "\n", 0666))
        LOG(INFO) << "Could not create " << fileName << " file";
}

namespace {

nlohmann::json parse_json(const std::string& text) {
    // The false turns exceptions off: invalid text gives a discarded value, which the next line
    // maps to null. A file holding just the JSON word null looks the same to the caller.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

}  // namespace

nlohmann::json getJsonConfig(const std::string& file) {
    const std::optional<std::string> text = read_file(file);
    if (!text) {
        LOG(INFO) << "Could not open json file: " << file;
        return nullptr;
    }
    return parse_json(*text);
}

nlohmann::json read_json_quietly(const std::string& file) {
    const std::optional<std::string> text = read_file(file);
    return text ? parse_json(*text) : nullptr;
}

std::optional<std::string> json_text_member(const nlohmann::json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace webui
