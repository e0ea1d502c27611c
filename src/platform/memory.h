// Handing freed heap memory back to the system. The C library keeps what a thread freed in
// that thread's arena for later use; after an answer of many megabytes that is tens of
// megabytes the process holds for nothing, so the bridge gives it back once such an answer
// has been delivered.
#pragma once

#include <cstddef>

namespace brivanta::platform {

// The answer size from which giving the freed memory back is worth its few milliseconds.
inline constexpr size_t kLargeAnswerBytes = size_t{4} << 20;

// Returns the free memory of every arena to the system (malloc_trim).
void release_free_heap();

// Blocks of this size and more (a file read whole, an answer's text) get a mapping of their
// own, given back to the system when freed.
inline constexpr size_t kOwnMappingBytes = size_t{4} << 20;

// Makes the C library map blocks of `kOwnMappingBytes` and more apart, for the whole process;
// called once at start, before any thread. By default it raises that bound up to 32 MB as
// large blocks are freed, and then serves them from the thread arenas: a guide or a list read
// there for one answer stays in the process after it was freed, as does the huge-page advice
// its read asked for, so every thread that read such a file kept its size for good.
void map_large_blocks_apart();

}  // namespace brivanta::platform
