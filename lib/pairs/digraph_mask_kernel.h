// Digraph masks over the vector form V (see digraph_mask.h), for kernels
// that include it; each_form.h compiles it with them, once per form. Include
// it once per kernel: it has no include guard. Its entries:
//
//   digraph_lanes(a, b)       a block, 0xFF where a[i], b[i] form a digraph
//   digraph_mask64(p)         the mask of p[0..64), reading p[0..64]
//   count_digraphs(bytes, n)  the digraphs among bytes[0..n)

// b is the block one byte after a. Where the form has a byte shuffle, by
// two tables indexed by the low four bits of a's bytes (DIGRAPH_BY_LOW_BITS);
// else by a comparison with every byte that begins a digraph. (F is V: a
// template, so that the forms without lookup16 need not name it.)
template <class F = V>
TYPOTRIP_VECTOR_OP V::Block digraph_lanes(const V::Block& a, const V::Block& b) {
    using namespace typo_pairs;
    if constexpr (F::BYTE_SHUFFLE) {
        const V::Block low = V::bit_and(a, V::splat(0x0F));
        const V::Block first = V::eq(V::bit_or(a, F::lookup16(DIGRAPH_BY_LOW_BITS.raise, low)),
                                     F::lookup16(DIGRAPH_BY_LOW_BITS.first, low));
        const V::Block second = V::bit_xor(a, F::lookup16(DIGRAPH_BY_LOW_BITS.to_second, low));
        return V::bit_and(first, V::eq(b, second));
    } else {
        const V::Block doubled_kind =
            V::bit_or(V::eq(V::bit_or(a, V::splat(DIGRAPH_DASH_EQUALS_BIT)), V::splat(DIGRAPH_EQUALS)),
                      V::bit_or(V::eq(a, V::splat(DIGRAPH_GRAVE)), V::eq(a, V::splat(DIGRAPH_APOSTROPHE))));
        V::Block lanes = V::bit_and(doubled_kind, V::eq(a, b));
        lanes = V::bit_or(lanes, V::bit_and(V::eq(a, V::splat(DIGRAPH_LESS)), V::eq(b, V::splat(DIGRAPH_QUOTE))));
        return V::bit_or(lanes, V::bit_and(V::eq(a, V::splat(DIGRAPH_QUOTE)), V::eq(b, V::splat(DIGRAPH_GREATER))));
    }
}

// Without vector registers eleven comparisons of every word cost more than
// a look-up of every byte.
TYPOTRIP_VECTOR_OP Mask digraph_mask64(const std::uint8_t* p) {
    if constexpr (!V::VECTOR_REGISTERS)
        return typo_pairs::digraph_mask_bytewise(p, typo_pairs::DIGRAPH_MASK_SPAN);
    else
        return V::mask(digraph_lanes(V::load(p), V::load(p + 1)));
}

// The digraph occurrences among bytes[0..n): positions i < n - 1 where
// bytes[i] and bytes[i + 1] form a digraph. Reads nothing outside the range.
inline std::uint64_t count_digraphs(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t count = 0;
    for (; n > BLOCK_BYTES; n -= BLOCK_BYTES, bytes += BLOCK_BYTES)
        count += static_cast<unsigned>(std::popcount(digraph_mask64(bytes)));
    if (n > 1)
        count +=
            static_cast<unsigned>(std::popcount(typo_pairs::digraph_mask_bytewise(bytes, static_cast<int>(n - 1))));
    return count;
}
