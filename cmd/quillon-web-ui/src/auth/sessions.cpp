/*
 * Makes random session values and keeps the set of those that are valid. Values are built from
 * letters picked by 6-bit pieces of random draws, and the table takes its mutex in each method, so
 * threads can share it.
 */
#include "auth/sessions.h"

#include <glog/logging.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace webui {

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int letterIdxBits = 6;
constexpr std::uint64_t letterIdxMask = (1u << letterIdxBits) - 1;
// One 63-bit draw gives 63 / 6 = 10 indexes.
constexpr int letterIdxMax = 63 / letterIdxBits;

bool draw(std::uint64_t* value) {
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(value);
    while (got < sizeof *value) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from the bytes already filled.
        const ssize_t n = getrandom(bytes + got, sizeof *value - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One 63-bit non-negative draw from the secure source. The source was checked
// at start-up; a failure now leaves no safe way to make sessions.
std::uint64_t src() {
    std::uint64_t v = 0;
    if (!draw(&v)) LOG(FATAL) << "The secure random source failed";
    return v & ~(std::uint64_t{1} << 63);
}

}  // namespace

SessionTable authorizedSessions;

bool SessionTable::contains(const std::string& value) const {
    std::lock_guard lock(mtx_);
    return values_.count(value) != 0;
}

void SessionTable::add(const std::string& value) {
    std::lock_guard lock(mtx_);
    values_.insert(value);
}

void SessionTable::remove(const std::string& value) {
    std::lock_guard lock(mtx_);
    values_.erase(value);
}

bool prepare_session_source() {
    std::uint64_t v;
    return draw(&v);
}

std::string generateSessionHash() {
    std::string b(kSessionLength, '\0');
    std::uint64_t cache = src();
    int remain = letterIdxMax;
    for (std::size_t i = kSessionLength; i > 0;) {
        if (remain == 0) cache = src(), remain = letterIdxMax;
        const std::uint64_t idx = cache & letterIdxMask;
        // Six bits give 0 to 63 but there are 52 letters. Indexes 52 to 63 are skipped, not
        // wrapped round, which would make the first twelve letters likelier.
        if (idx < kLetters.size()) b[--i] = kLetters[idx];
        cache >>= letterIdxBits;
        --remain;
    }
    return b;
}

}  // namespace webui
