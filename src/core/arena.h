// Memory for large work: an arena for work that is built up and dropped as a
// whole (handed out in order from a few large blocks and given back all at once), and a
// request for huge pages under a large buffer. Arena blocks of 2 MB or more are mapped on
// their own and asked to be backed by huge pages, so filling tens of megabytes costs a page
// fault every 2 MB rather than every 4 KB; smaller ones come from the heap. An arena is not
// thread-safe: one arena serves one thread.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace brivanta {

class Arena final : public std::pmr::memory_resource {
public:
    // `first_block`: the size of the first block, best an estimate of all the work needs;
    // each later block is twice the size of the one before.
    explicit Arena(size_t first_block);
    ~Arena() override;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Everything handed out is forgotten and its memory handed out again from the start; the
    // blocks stay, so work repeated in the same arena faults no new pages in.
    void rewind();

private:
    struct Block {
        char* base = nullptr;
        size_t size = 0;
        bool mapped = false;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    void add_block(size_t at_least);

    std::vector<Block> blocks_;
    size_t current_ = 0;  // the block handing out memory
    size_t used_ = 0;     // bytes of it handed out
    size_t next_size_;
};

// Asks that the whole 2 MB pages within `size` bytes at `data` be backed by huge pages when
// first touched, so that filling a large buffer faults once every 2 MB rather than every
// 4 KB. Only a request, best made before the buffer is filled; buffers under 8 MB are left as
// they are.
void prefer_huge_pages(void* data, size_t size);

}  // namespace brivanta
