#pragma once

#include <cstdint>

// Number of heap allocations made by this process so far.
uint64_t allocations();
