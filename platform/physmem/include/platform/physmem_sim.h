#pragma once

// Host build only: the simulated side of physical memory, for chip models and
// tests (docs/host.md).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sim {

// Wall-clock time in microseconds, the time base of every host trace and log.
int64_t now_us();
// The same time as written in traces and logs: seconds and six decimals.
std::string format_time(int64_t time_us);
int64_t parse_time(const std::string& text);

// Reads simulated physical memory (<root>/dev/mem); bytes the file does not
// hold read as zero.
void read_physical(uint32_t phys, void* dest, std::size_t size);

// The register write trace, <root>/dev/mem.trace: one line per traced write,
// "<time> 0x<physical address> <bits> 0x<value>".
std::string mem_trace_path();

struct MemTraceEntry {
    int64_t time_us = 0;
    uint32_t phys = 0;
    unsigned bits = 0;
    uint64_t value = 0;
};
std::vector<MemTraceEntry> read_mem_trace();
// The entries from byte `offset` of the trace on; `offset` moves past the last
// whole line, so a reader that follows the trace while programs append to it
// takes each line once.
std::vector<MemTraceEntry> read_mem_trace_from(uint64_t& offset);

}  // namespace platform::sim
