// Heap allocations made by the whole benchmark program so far. A benchmark that links
// bench/alloc_count.cpp reads it before and after its timed loop to report allocations
// per frame or per call; the target on every hot path is none.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int64_t> allocations;
