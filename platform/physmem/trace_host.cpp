/*
 * Turns a traced register write into a line of the trace file, and reads such lines back. Mapped
 * windows are kept in a table ordered by start address, under one mutex; a write looks up its
 * window there to find the physical address. The time helpers define the text form that the writer
 * and the reader share. Readers work from the file alone, so they also see lines appended by other
 * processes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "physmem_registry.h"
#include "platform/physmem.h"
#include "platform/physmem_sim.h"
#include "platform/root_path.h"

namespace platform {
namespace {

struct Window {
    uint32_t phys;
    std::size_t size;
};

std::mutex windows_mutex;
// Never destroyed: global hardware objects release their windows from their
// destructors at exit, after function-local statics may be gone.
std::map<uintptr_t, Window>& windows() {
    static auto* table = new std::map<uintptr_t, Window>;
    return *table;
}

bool physical_address_of(const volatile void* field, uint32_t& phys) {
    const auto at = reinterpret_cast<uintptr_t>(field);
    std::lock_guard lock(windows_mutex);
    // upper_bound gives the first window that starts above the address, so the one before it is
    // the only candidate. With a window at 0x1000 of size 0x100 mapped to 0x43C00000, address
    // 0x1008 gives 0x43C00008, while 0x1100 is already outside.
    auto it = windows().upper_bound(at);
    if (it == windows().begin()) return false;
    --it;
    if (at - it->first >= it->second.size) return false;
    phys = it->second.phys + static_cast<uint32_t>(at - it->first);
    return true;
}

}  // namespace

void note_mapping(void* window, uint32_t phys, std::size_t size) {
    std::lock_guard lock(windows_mutex);
    windows()[reinterpret_cast<uintptr_t>(window)] = Window{phys, size};
}

void forget_mapping(void* window) {
    std::lock_guard lock(windows_mutex);
    windows().erase(reinterpret_cast<uintptr_t>(window));
}

void trace_register_write(const volatile void* field, std::size_t width, uint64_t value) {
    uint32_t phys = 0;
    // A field outside the noted windows has no physical address to name, so the write leaves no
    // line.
    if (!physical_address_of(field, phys)) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s 0x%08" PRIx32 " %zu 0x%" PRIx64 "\n",
                                sim::format_time(sim::now_us()).c_str(), phys, width * 8, value);
    const int fd =
        ::open(sim::mem_trace_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line keeps lines whole when several processes append.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(n));
    ::close(fd);
}

namespace sim {

int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string format_time(int64_t time_us) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, time_us / 1000000,
                  time_us % 1000000);
    return text;
}

// The part after the dot is read as a whole number of microseconds, so it needs the six digits
// format_time writes: "12.000345" gives 12000345.
int64_t parse_time(const std::string& text) {
    const auto dot = text.find('.');
    if (dot == std::string::npos) return std::stoll(text) * 1000000;
    return std::stoll(text.substr(0, dot)) * 1000000 + std::stoll(text.substr(dot + 1));
}

void read_physical(uint32_t phys, void* dest, std::size_t size) {
    // Cleared first, because pread stops at the end of the file and leaves the rest of dest
    // untouched.
    std::memset(dest, 0, size);
    const int fd = ::open(root_path("/dev/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t got = ::pread(fd, dest, size, phys);
    ::close(fd);
}

std::string mem_trace_path() { return root_path("/dev/mem.trace"); }

std::vector<MemTraceEntry> read_mem_trace() {
    uint64_t offset = 0;
    return read_mem_trace_from(offset);
}

std::vector<MemTraceEntry> read_mem_trace_from(uint64_t& offset) {
    std::vector<MemTraceEntry> entries;
    std::ifstream in(mem_trace_path(), std::ios::binary);
    // A trace that does not exist yet also fails here; offset then stays as it was for the next
    // call.
    if (!in.seekg(static_cast<std::streamoff>(offset))) return entries;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A line still being appended is left for the next call.
    const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    std::istringstream lines(text.substr(0, whole));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, phys, value;
        MemTraceEntry entry;
        // A line without four readable fields is skipped, but its bytes still count towards
        // offset.
        if (!(fields >> time >> phys >> entry.bits >> value)) continue;
        entry.time_us = parse_time(time);
        entry.phys = static_cast<uint32_t>(std::stoul(phys, nullptr, 16));
        entry.value = std::stoull(value, nullptr, 16);
        entries.push_back(entry);
    }
    // Counts only bytes up to the last newline: from offset 100, with 50 bytes read and the last
    // newline at index 39, the next call starts at 140.
    offset += whole;
    return entries;
}

}  // namespace sim
}  // namespace platform
