// A growable array in anonymous mapped memory, for the tables whose size
// depends on the input (the runs of both files, the edit script, a
// segment's programme): no heap. It doubles with mremap, so a table of n
// entries holds at most about 2n entries' worth of pages, and only the pages
// written, or about to be (see make_ready), are ever backed by memory.
#ifndef TYPOTRIP_REAPPLY_MAPPED_ARRAY_H
#define TYPOTRIP_REAPPLY_MAPPED_ARRAY_H

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace typo_reapply {

// Called when memory cannot be mapped; it does not return (the program reports
// the failure and exits, before anything is written).
[[noreturn]] void memory_exhausted(int error);

// Whether `count` (a file's size or offset, a count of entries) fits the
// address space as a memory size; then `length` is that size.
constexpr bool fits_memory(std::uint64_t count, std::size_t& length) {
    if (count > std::numeric_limits<std::size_t>::max())
        return false;
    length = static_cast<std::size_t>(count);
    return true;
}

// A 64-bit count of things to be held in memory (a span of a file's bytes, a
// table's length) as a memory size. Where the address space cannot hold it
// the table cannot grow: memory_exhausted, never a shorter length.
inline std::size_t memory_length(std::uint64_t count) {
    std::size_t length = 0;
    if (!fits_memory(count, length)) [[unlikely]]
        memory_exhausted(ENOMEM);
    return length;
}

inline constexpr std::size_t HUGE_BYTES = std::size_t{2} << 20;

template <class T>
class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    MappedArray() = default;
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    ~MappedArray() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void push(const T& value) {
        if (size_ == ready_) [[unlikely]]
            make_ready(size_ + 1);
        data_[size_++] = value;
    }

    // Appends values[0..n), which must not lie in this table.
    void append(const T* values, std::size_t n) {
        if (n > ready_ - size_) [[unlikely]]
            make_ready(size_ + n);
        if (n != 0)
            std::memcpy(static_cast<void*>(data_ + size_), values, n * sizeof(T));
        size_ += n;
    }

    // n entries, every one zero bytes.
    void assign_zero(std::size_t n) {
        clear();
        grow(n);
        if (n != 0)
            std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
        size_ = ready_ = n;
    }

    // n entries of zero bytes, whose pages are neither written nor asked
    // for: a table that holds most of its entries elsewhere (see
    // RunTable::borrow) backs only the pages of those it holds itself.
    void skip(std::size_t n) {
        grow(size_ + n);
        const std::size_t end = size_ + n;
        if (stale_ > size_) // entries a use before clear() or pop() left
            std::memset(static_cast<void*>(data_ + size_), 0, (std::min(stale_, end) - size_) * sizeof(T));
        size_ = end;
        ready_ = std::max(ready_, size_);
        pushed_from_ = size_;
    }

    // Keeps the pages for the next use; drop() gives them back.
    void clear() {
        stale_ = std::max(stale_, size_);
        size_ = pushed_from_ = 0;
    }
    void pop() {
        stale_ = std::max(stale_, size_);
        --size_;
        pushed_from_ = std::min(pushed_from_, size_);
    }
    void release() {
        if (data_ != nullptr)
            munmap(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = ready_ = capacity_ = stale_ = pushed_from_ = 0;
    }

private:
    // The pages a table is about to fill are asked for ahead of its pushes,
    // as many as it has pushed since it last skipped entries (all it holds,
    // where it never skipped) and at most READY_AHEAD bytes of them at a
    // time: one call that fills the pages costs less than a fault on each.
    // Where the system cannot do that (MADV_POPULATE_WRITE is Linux 5.14 on)
    // or refuses (pages larger than 4 KiB, no memory left), each page faults
    // when it is first written, as it would anyway.
    static constexpr std::size_t PAGE_BYTES = 4096;
    static constexpr std::size_t READY_AHEAD = std::size_t{256} << 10;

    // Out of line, so that a push stays small enough to be inlined.
    [[gnu::noinline]] void make_ready(std::size_t wanted) {
        grow(wanted);
        const std::size_t from = size_ * sizeof(T) / PAGE_BYTES * PAGE_BYTES;
        const std::size_t ahead = std::min(READY_AHEAD, std::max(PAGE_BYTES, (size_ - pushed_from_) * sizeof(T)));
        const std::size_t to = std::min(capacity_ * sizeof(T), size_ * sizeof(T) + ahead);
#ifdef MADV_POPULATE_WRITE
        if (to > from)
            madvise(reinterpret_cast<char*>(data_) + from, to - from, MADV_POPULATE_WRITE);
#endif
        ready_ = std::max(wanted, to / sizeof(T));
    }

    // A table grows by doubling its bytes, which past MOST entries (half the
    // address space) would overflow: there it cannot grow.
    static constexpr std::size_t MOST = std::numeric_limits<std::size_t>::max() / 2 / sizeof(T);

    void grow(std::size_t wanted) {
        if (wanted <= capacity_)
            return;
        if (wanted > MOST) [[unlikely]]
            memory_exhausted(ENOMEM);
        std::size_t bytes = capacity_ == 0 ? 16384 : capacity_ * sizeof(T) * 2;
        while (bytes / sizeof(T) < wanted)
            bytes *= 2;
        void* place = data_ == nullptr
                          ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                          : mremap(data_, capacity_ * sizeof(T), bytes, MREMAP_MAYMOVE);
        if (place == MAP_FAILED)
            memory_exhausted(errno);
        // No advice for huge pages: where the system compacts memory to
        // give them, a fault of a large table could wait for that.
        data_ = static_cast<T*>(place);
        capacity_ = bytes / sizeof(T);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0; // pushes up to here need no check: at most capacity_
    std::size_t capacity_ = 0;
    std::size_t stale_ = 0;       // entries up to here may hold bytes of an earlier use
    std::size_t pushed_from_ = 0; // where the pushes since the last skip began
};

} // namespace typo_reapply

#endif
