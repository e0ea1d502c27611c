#include "core/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace brivanta {
namespace {

bool aligned(const void* p, size_t to) { return reinterpret_cast<uintptr_t>(p) % to == 0; }

TEST(Arena, HandsOutAlignedDisjointMemoryFromSmallAndMappedBlocks) {
    for (size_t first : {size_t{1}, size_t{4} << 20}) {
        Arena arena(first);
        std::vector<std::pair<char*, size_t>> taken;
        // Sizes and alignments mixed, among them one larger than any block so far.
        const std::pair<size_t, size_t> asks[] = {{3, 1}, {40, 8}, {100, 64}, {1, 1}, {5 << 20, 16}, {7, 4096}, {24, 8}};
        for (auto [bytes, alignment] : asks) {
            auto* p = static_cast<char*>(arena.allocate(bytes, alignment));
            EXPECT_TRUE(aligned(p, alignment)) << bytes;
            std::memset(p, static_cast<int>(taken.size()), bytes);
            taken.emplace_back(p, bytes);
        }
        for (size_t i = 0; i < taken.size(); ++i) {
            for (size_t j = 0; j < taken[i].second; ++j) ASSERT_EQ(taken[i].first[j], static_cast<char>(i));
        }
    }
}

TEST(Arena, RewindReusesTheSameMemory) {
    Arena arena(1 << 20);
    std::pmr::vector<int> first(&arena);
    first.resize(1000, 7);
    const int* before = first.data();
    arena.rewind();
    auto* again = static_cast<int*>(arena.allocate(1000 * sizeof(int), alignof(int)));
    EXPECT_EQ(again, before);
    // A request larger than the first block passes over it to a new one.
    arena.rewind();
    auto* big = static_cast<char*>(arena.allocate(size_t{3} << 20, 16));
    std::memset(big, 1, size_t{3} << 20);
    EXPECT_NE(static_cast<void*>(big), static_cast<const void*>(before));
}

}  // namespace
}  // namespace brivanta
