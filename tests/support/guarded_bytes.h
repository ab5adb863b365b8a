// Bytes that end where a page without access begins: reading or writing one
// byte past the end faults at once, in every build and under the emulator,
// where a byte past a std::string or a std::vector may pass unseen.
#ifndef TYPOTRIP_TESTS_GUARDED_BYTES_H
#define TYPOTRIP_TESTS_GUARDED_BYTES_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size) : size_(size) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        mapped_size_ = (size + page - 1) / page * page + page;
        void* mapped = mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        mapped_ = static_cast<std::uint8_t*>(mapped);
        if (mprotect(mapped_ + mapped_size_ - page, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        data_ = mapped_ + mapped_size_ - page - size;
    }
    GuardedBytes(std::size_t size, std::string_view bytes) : GuardedBytes(size) {
        std::memcpy(data_, bytes.data(), bytes.size() < size ? bytes.size() : size);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { munmap(mapped_, mapped_size_); }

    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    std::size_t size_;
    std::size_t mapped_size_;
    std::uint8_t* mapped_;
    std::uint8_t* data_;
};

#endif
