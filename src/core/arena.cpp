#include "core/arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace brivanta {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallestBlock = size_t{64} << 10;

// Smaller buffers gain little from huge pages, and the heap may later hand their memory out
// again in small blocks, which a huge page would then hold whole.
constexpr size_t kLargeBuffer = size_t{8} << 20;

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// The range must be whole 2 MB pages. Only a request: where it is refused the memory works the
// same, a 4 KB page at a time.
void advise_huge_pages(uintptr_t first, uintptr_t end) {
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// `size` bytes (a multiple of 2 MB) at a 2 MB boundary, which huge pages need: a larger
// mapping is cut down to the aligned part.
char* map_aligned(size_t size) {
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = round_up(start, kHugePage);
    if (aligned > start) munmap(raw, aligned - start);
    size_t tail = start + size + kHugePage - (aligned + size);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    advise_huge_pages(aligned, aligned + size);
    return reinterpret_cast<char*>(aligned);
}

}  // namespace

void prefer_huge_pages(void* data, size_t size) {
    if (size < kLargeBuffer) return;
    auto start = reinterpret_cast<uintptr_t>(data);
    advise_huge_pages(round_up(start, kHugePage), (start + size) / kHugePage * kHugePage);
}

Arena::Arena(size_t first_block) : next_size_(std::max(first_block, kSmallestBlock)) {}

Arena::~Arena() {
    for (const Block& b : blocks_) {
        if (b.mapped)
            munmap(b.base, b.size);
        else
            ::operator delete(b.base);
    }
}

void Arena::rewind() {
    current_ = 0;
    used_ = 0;
}

void Arena::add_block(size_t at_least) {
    size_t size = std::max(next_size_, at_least);
    Block b;
    if (size >= kHugePage) {
        b.size = round_up(size, kHugePage);
        b.base = map_aligned(b.size);
        b.mapped = true;
    } else {
        b.size = size;
        b.base = static_cast<char*>(::operator new(size));
    }
    blocks_.push_back(b);
    next_size_ = size * 2;
}

void* Arena::do_allocate(size_t bytes, size_t alignment) {
    // The blocks after the current one are reused in turn after a rewind; one too small for
    // this request is passed over.
    for (;;) {
        if (current_ < blocks_.size()) {
            const Block& b = blocks_[current_];
            auto base = reinterpret_cast<uintptr_t>(b.base);
            size_t at = round_up(base + used_, alignment) - base;
            if (at <= b.size && bytes <= b.size - at) {
                used_ = at + bytes;
                return b.base + at;
            }
            if (current_ + 1 < blocks_.size()) {
                ++current_;
                used_ = 0;
                continue;
            }
        }
        add_block(bytes + alignment);
        current_ = blocks_.size() - 1;
        used_ = 0;
    }
}

}  // namespace brivanta
