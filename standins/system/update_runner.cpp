// Host stand-in for the update runner: installs the package the web UI named
// in /tmp/quillon-update-package by reading it through, reports its progress
// as JSON messages on the update-progress FIFO (relayed to the update page's
// websocket), records what it installed and removes the update lock.
//
// usage: quillon-update-runner [--step-ms N]   (pause per tenth of the package)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "json_text/json_text.h"
#include "platform/root_path.h"

namespace {

constexpr const char* kPackagePathFile = "/tmp/quillon-update-package";
constexpr const char* kUpdateLock = "/tmp/quillon-update-lock";
constexpr const char* kProgressFifo = "/tmp/quillon-update-progress-pipe";
constexpr const char* kInstalledLog = "/var/update/installed";
constexpr std::size_t kPathFileLimit = 4096;
constexpr std::size_t kChunk = 1u << 20;
constexpr std::chrono::seconds kReaderWait{2};

// One message per open, write and close of the FIFO, the way its reader
// tells messages apart (one that got two at once splits them at the braces). The reader reopens the
// FIFO after each message, so an open is tried again for a while; without a reader the message is
// dropped.
void report(int progress, const char* state, const std::string& text) {
    const std::string message = R"({"progress":)" + std::to_string(progress) + R"(,"state":")" +
                                state + R"(","message":")" + json_text::escape(text) + "\"}";
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    const std::string fifo = platform::root_path(kProgressFifo);
    const auto give_up = std::chrono::steady_clock::now() + kReaderWait;
    int fd;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() >= give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // A reader may have gone between open and write; nothing to do then.
        [[maybe_unused]] const ssize_t n = write(fd, message.data(), message.size());
    }
    close(fd);
}

// The first line of the package path file, or empty text.
std::string package_path() {
    const int fd =
        open(platform::root_path(kPackagePathFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    char buf[kPathFileLimit];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return "";
    const std::string text(buf, static_cast<std::size_t>(n));
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(0, end);
}

bool record_install(const std::string& path, std::uint64_t size, std::uint64_t digest) {
    std::error_code ignored;
    std::filesystem::create_directories(platform::root_path("/var/update"), ignored);
    FILE* log = std::fopen(platform::root_path(kInstalledLog).c_str(), "ae");
    if (log == nullptr) return false;
    std::fprintf(log, "%ld %s %llu %016llx\n", static_cast<long>(std::time(nullptr)), path.c_str(),
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(digest));
    return std::fclose(log) == 0;
}

// Reads the package through, reporting every tenth; FNV-1a of its bytes is
// recorded so a test can tell which bytes were installed.
bool install(const std::string& path, int step_ms, std::string* why) {
    if (path.empty() || path.front() != '/' || path.find("/../") != std::string::npos) {
        *why = "no package named";
        return false;
    }
    const int fd = open(platform::root_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        *why = "cannot open the package " + path;
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::string name = path.substr(path.rfind('/') + 1);
    report(0, "installing", "Installing " + name);
    const auto buffer = std::make_unique<unsigned char[]>(kChunk);
    std::uint64_t digest = 0xcbf29ce484222325ull, done = 0;
    int reported = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) digest = (digest ^ buffer[i]) * 0x100000001b3ull;
        done += static_cast<std::uint64_t>(n);
        for (int tenth = static_cast<int>(done * 10 / (size ? size : 1));
             reported < tenth && reported < 9;) {
            ++reported;
            std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
            report(reported * 10, "installing", "Installing " + name);
        }
    }
    close(fd);
    if (done != size) {
        *why = "the package could not be read whole";
        return false;
    }
    if (!record_install(path, size, digest)) {
        *why = "cannot record the installation";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int step_ms = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--step-ms") == 0 && i + 1 < argc) {
            step_ms = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: quillon-update-runner [--step-ms N]\n");
            return 2;
        }
    }
    std::string why;
    const bool ok = install(package_path(), step_ms, &why);
    if (ok) {
        report(100, "done", "Update installed.");
    } else {
        report(0, "failed", "Update failed: " + why);
    }
    unlink(platform::root_path(kUpdateLock).c_str());
    return ok ? 0 : 1;
}
