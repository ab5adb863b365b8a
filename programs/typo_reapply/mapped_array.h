// A growable array in anonymous mapped memory, for the tables whose size
// depends on the input (the runs of both files, the edit script, a
// segment's programme): no heap. It doubles with mremap, so a table of n
// entries holds at most about 2n entries' worth of pages, and only the pages
// written are ever backed by memory.
#ifndef TYPOTRIP_REAPPLY_MAPPED_ARRAY_H
#define TYPOTRIP_REAPPLY_MAPPED_ARRAY_H

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace typo_reapply {

// Called when memory cannot be mapped; it does not return (the program reports
// the failure and exits, before anything is written).
[[noreturn]] void memory_exhausted(int error);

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

    void push(const T& value) {
        if (size_ == capacity_) [[unlikely]]
            grow(size_ + 1);
        data_[size_++] = value;
    }

    // n entries, every one zero bytes.
    void assign_zero(std::size_t n) {
        clear();
        grow(n);
        if (n != 0)
            std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
        size_ = n;
    }

    // Keeps the pages for the next use; drop() gives them back.
    void clear() { size_ = 0; }
    void pop() { --size_; }
    void release() {
        if (data_ != nullptr)
            munmap(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    void grow(std::size_t wanted) {
        if (wanted <= capacity_)
            return;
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
    std::size_t capacity_ = 0;
};

} // namespace typo_reapply

#endif
