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

}  // namespace brivanta::platform
