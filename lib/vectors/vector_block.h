// What every vector form shares: the size of a block and its masks.
#ifndef TYPOTRIP_VECTORS_VECTOR_BLOCK_H
#define TYPOTRIP_VECTORS_VECTOR_BLOCK_H

#include <cstddef>
#include <cstdint>

namespace vectors {

// Bytes of one block: what every form loads, compares and stores at once.
inline constexpr std::size_t BLOCK_BYTES = 64;

// One bit per byte of a block, byte i at bit i: |, &, ~, << and >> combine
// masks, std::countr_zero finds the first byte.
using Mask = std::uint64_t;

} // namespace vectors

// A form's operations are inlined wherever they are used, which a compiler
// allows only in code compiled for the form's instructions: using one
// outside its form's kernels is an error at compile time, not a call into
// instructions the processor may lack.
#define TYPOTRIP_VECTOR_OP [[gnu::always_inline]] static inline

#endif
