/*
 * Keeps the shared folder through which processes find each other's sources. Each name maps to
 * three files: an entry describing the source, a lock file proving its holder is alive, and a port
 * file that outlasts it. An announcer claims the lock first and publishes the entry after; readers
 * scan the entries and keep those whose lock is held. Files are replaced by rename, so a reader
 * sees an old or a new text but no half-written one.
 */
#include "loopback/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "platform/root_path.h"

namespace fs = std::filesystem;

namespace ndi_loopback {

namespace {

constexpr const char* kEntrySuffix = ".json";

// File names stay readable for plain names and safe for any byte.
std::string encode_name(const std::string& name) {
    // Bytes outside the plain set become '%' and two hex digits: "HOST (A)" gives
    // "HOST%20%28A%29". A slash is encoded as well, so a name cannot leave the folder.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // An empty name needs some file name, and a leading dot would make "." or a hidden file. A
    // bare '%' is not followed by two hex digits here, so it cannot clash with an encoded byte.
    if (out.empty() || out.front() == '.') out.insert(0, "%");
    // Leaves room for the suffixes within the usual limit of 255 bytes for a file name. The
    // shortened form has at most 181: 160 of prefix, the '~' and up to 20 digits.
    if (out.size() > 180) {
        // Long names: keep a readable prefix and add a hash so they stay apart.
        uint64_t hash = 1469598103934665603ULL;
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ULL;
        out = out.substr(0, 160) + "~" + std::to_string(hash);
    }
    return out;
}

const char* reach_text(Reach reach) {
    switch (reach) {
        case Reach::discovery:
            return "discovery";
        case Reach::unannounced:
            return "unannounced";
        case Reach::mdns:
            break;
    }
    return "mdns";
}

// Reverse of reach_text; an unknown word counts as mdns.
Reach reach_from_text(const std::string& text) {
    if (text == "discovery") return Reach::discovery;
    if (text == "unannounced") return Reach::unannounced;
    return Reach::mdns;
}

// The holder of a name keeps an exclusive lock on its lock file.
bool lock_is_held(const std::string& lock_path) {
    // Opened without O_CREAT, so asking about a name leaves no file behind, and a missing lock
    // file means nobody holds it.
    const int fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The probe asks for a shared lock, so several readers do not take one another for the holder.
    // If it is granted, close() gives it up again.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::optional<SourceEntry> read_entry(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    // at() throws for a missing member and get() for a wrong type; either way the whole entry is
    // refused.
    try {
        SourceEntry entry;
        entry.name = doc.at("name").get<std::string>();
        entry.endpoint.host = doc.at("host").get<std::string>();
        entry.endpoint.port = doc.at("port").get<uint16_t>();
        entry.groups = doc.at("groups").get<std::vector<std::string>>();
        entry.reach = reach_from_text(doc.at("reach").get<std::string>());
        entry.discovery_servers = doc.at("discovery").get<std::vector<std::string>>();
        entry.since_ns = doc.at("since").get<int64_t>();
        return entry;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string entry_text(const SourceEntry& entry) {
    // "url" and "pid" are written for whoever looks at the file; read_entry does not use them.
    const nlohmann::json doc = {{"name", entry.name},
                                {"host", entry.endpoint.host},
                                {"port", entry.endpoint.port},
                                {"url", entry.url()},
                                {"groups", entry.groups},
                                {"reach", reach_text(entry.reach)},
                                {"discovery", entry.discovery_servers},
                                {"since", entry.since_ns},
                                {"pid", static_cast<int>(getpid())}};
    // Names may hold bytes that are not valid UTF-8; the replace handler substitutes them where
    // dump would otherwise throw.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string& error) {
    static std::atomic<unsigned> counter{0};
    // The temporary file lies beside its target because rename cannot cross file systems. Process
    // id and counter keep writers apart, and the ".tmp-" ending hides it from the scans, which
    // match on the extension.
    const std::string tmp =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        // Flushing here brings a write error to light before the rename can replace a good file.
        if (!out.flush()) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot rename " + tmp + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

Registry::Registry(std::string dir) : dir_(std::move(dir)) {}

Registry Registry::current() { return Registry(platform::root_path("/run/ndi-loopback")); }

std::string Registry::entry_path(const std::string& name) const {
    return dir_ + "/" + encode_name(name) + kEntrySuffix;
}
std::string Registry::lock_path(const std::string& name) const {
    return dir_ + "/" + encode_name(name) + ".lock";
}
std::string Registry::port_path(const std::string& name) const {
    return dir_ + "/" + encode_name(name) + ".port";
}

std::vector<SourceEntry> Registry::live_sources() const {
    std::vector<SourceEntry> sources;
    std::error_code ec;
    // A missing or unreadable folder sets ec and simply yields no sources.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != kEntrySuffix) continue;
        auto entry = read_entry(path);
        // The file must be the one its own name maps to, so a copied or renamed entry does not
        // list a source twice.
        if (!entry || entry_path(entry->name) != path.string()) continue;
        if (!lock_is_held(lock_path(entry->name))) continue;
        sources.push_back(std::move(*entry));
    }
    std::sort(sources.begin(), sources.end(), [](const SourceEntry& a, const SourceEntry& b) {
        // Equal times fall back to the name, which keeps the order the same from scan to scan.
        return a.since_ns != b.since_ns ? a.since_ns < b.since_ns : a.name < b.name;
    });
    return sources;
}

std::optional<uint16_t> Registry::remembered_port(const std::string& name) const {
    std::ifstream in(port_path(name));
    unsigned port = 0;
    // Text that is no number, zero or beyond 65535 counts as no memory of a port.
    if (!(in >> port) || port == 0 || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

void Registry::remember_port(const std::string& name, uint16_t port) const {
    std::string error;
    // The error is dropped on purpose: remembering a port is a convenience, and failing at it does
    // not stop the source.
    write_file_atomically(port_path(name), std::to_string(port) + "\n", error);
}

bool Registry::port_remembered_for_other(uint16_t port, const std::string& name) const {
    const std::string own = port_path(name);
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // The source's own port file is skipped, since reusing its own port is no conflict.
        if (path.extension() != ".port" || path.string() == own) continue;
        std::ifstream in(path);
        unsigned stored = 0;
        if (in >> stored && stored == port) return true;
    }
    return false;
}

std::optional<Announcement> Announcement::claim(const Registry& registry, const std::string& name,
                                                std::string& error) {
    std::error_code ec;
    // A failure here is not examined, because opening the lock file below then fails and reports
    // it.
    fs::create_directories(registry.dir(), ec);
    const std::string lock = registry.lock_path(name);
    // The lock lasts as long as this open file does. O_CLOEXEC keeps a program started by this
    // process from inheriting the descriptor and holding the name after its owner is gone.
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + lock + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Does not wait: a name in use is reported at once.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = "a source named \"" + name + "\" is already announced";
        close(fd);
        return std::nullopt;
    }
    return Announcement(registry.entry_path(name), fd);
}

Announcement::Announcement(std::string entry_path, int lock_fd)
    : entry_path_(std::move(entry_path)), lock_fd_(lock_fd) {}

Announcement::Announcement(Announcement&& other) noexcept
    : entry_path_(std::move(other.entry_path_)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      published_(std::exchange(other.published_, false)) {}

Announcement::~Announcement() {
    // In the other order, a new holder could claim the name and publish in between, and this
    // unlink would delete its entry. The lock file itself stays in the folder.
    if (published_) unlink(entry_path_.c_str());
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool Announcement::publish(const SourceEntry& entry, std::string& error) {
    // Calling this again replaces the entry as a whole while the lock stays held.
    published_ = write_file_atomically(entry_path_, entry_text(entry), error);
    return published_;
}

}  // namespace ndi_loopback
