#include "platform/memory.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fakes/hostile_peer.h"

namespace brivanta::platform {
namespace {

// Blocks the C library serves from their own mappings now.
size_t mapped_blocks() { return mallinfo2().hblks; }

// Kept where the compiler cannot see it go unused, so that no allocation is left out.
void* volatile last_block = nullptr;

void* touched(size_t size) {
    void* block = std::malloc(size);
    if (block) std::memset(block, 1, size);
    last_block = block;
    return last_block;
}

TEST(Memory, LargeBlocksKeepTheirOwnMappingAfterALargerOneWasFreed) {
    if (testing::memory_is_instrumented()) GTEST_SKIP() << "the sanitizers serve every block themselves";
    map_large_blocks_apart();
    // By default freeing a mapped block of 24 MB would raise the bound to 24 MB, and the next
    // block of 6 MB would come from an arena, to stay there once freed.
    std::free(touched(size_t{24} << 20));
    const size_t before = mapped_blocks();
    void* block = touched(kOwnMappingBytes + (size_t{2} << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mapped_blocks(), before + 1);
    std::free(block);
    EXPECT_EQ(mapped_blocks(), before);
    // Small blocks still come from the arenas.
    void* small = touched(64 << 10);
    EXPECT_EQ(mapped_blocks(), before);
    std::free(small);
}

}  // namespace
}  // namespace brivanta::platform
