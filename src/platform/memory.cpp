/*
 * Thin wrappers over two glibc malloc controls that act on the whole process.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace brivanta::platform {

void release_free_heap() { ::malloc_trim(0); }

void map_large_blocks_apart() { ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes)); }

}  // namespace brivanta::platform
