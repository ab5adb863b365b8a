// Kernel of the vector tests: each operation of the form V on blocks in
// memory, so that the tests compare every form's results byte for byte.
// Included once per form by each_form.h.

Mask eq_mask64_of(const std::uint8_t* block, std::uint8_t byte) { return V::eq_mask64(V::load(block), byte); }

// Bit i of the result is the high bit of byte i. The tests pass arbitrary bytes here as well as
// full lanes, so the lower seven bits must not count.
Mask mask_of(const std::uint8_t* lanes) { return V::mask(V::load(lanes)); }

// The other wrappers that go from block to block use this same load and store. Neither pointer
// need be aligned, which LoadsAndStoresAtEveryAlignment checks through this function.
void copy(const std::uint8_t* from, std::uint8_t* to) { V::store(to, V::load(from)); }

void splat(std::uint8_t byte, std::uint8_t* to) { V::store(to, V::splat(byte)); }

void eq(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) { V::store(to, V::eq(V::load(a), V::load(b))); }

void bit_or(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_or(V::load(a), V::load(b)));
}

void bit_and(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_and(V::load(a), V::load(b)));
}

// The complement falls on a, not on b: a = 0x0F and b = 0x3C give 0x30. Swapping the arguments
// changes the result.
void bit_andnot(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_andnot(V::load(a), V::load(b)));
}

bool any_of(const std::uint8_t* lanes) { return V::any(V::load(lanes)); }

void lanes_up1(const std::uint8_t* from, std::uint8_t* to) { V::store(to, V::lanes_up1(V::load(from))); }

// Only the last byte of before matters: it becomes lane 0, and bytes 0 to 62 of from become lanes
// 1 to 63.
void lanes_up1_after(const std::uint8_t* before, const std::uint8_t* from, std::uint8_t* to) {
    V::store(to, V::lanes_up1_after(V::load(before), V::load(from)));
}

// The distance is a template argument, so it cannot arrive through a function pointer as a number;
// each distance needs a wrapper of its own.
void lanes_down1(const std::uint8_t* from, std::uint8_t* to) { V::store(to, V::lanes_down<1>(V::load(from))); }

void lanes_down2(const std::uint8_t* from, std::uint8_t* to) { V::store(to, V::lanes_down<2>(V::load(from))); }

// Returns the number of bytes kept. The target needs room for a whole block, whatever that number
// is.
int store_compact(const std::uint8_t* from, Mask keep, std::uint8_t* to) {
    return V::store_compact(to, V::load(from), keep);
}

void lanes_of(Mask m, std::uint8_t* to) { V::store(to, V::lanes_of(m)); }

// Returns 64 plus the number of set bits in after, so the target needs room for 128 bytes.
int store_expand(const std::uint8_t* from, const std::uint8_t* extra, Mask after, std::uint8_t* to) {
    return V::store_expand(to, V::load(from), V::load(extra), after);
}

// The low bits of bits go, in order, to the set places of mask: 0b101 on mask 0b11010 gives
// 0b10010.
Mask deposit(std::uint64_t bits, Mask mask) { return V::deposit(bits, mask); }

void select(const std::uint8_t* lanes, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::select(V::load(lanes), V::load(a), V::load(b)));
}

// kept and keep must mark the same lanes: byte i of kept is 0xFF where bit i of keep is set, and 0
// elsewhere.
int store_kept(const std::uint8_t* from, const std::uint8_t* kept, Mask keep, std::uint8_t* to) {
    return V::store_kept(to, V::load(from), V::load(kept), keep);
}

std::uint64_t extract(std::uint64_t bits, Mask mask) { return V::extract(bits, mask); }

// Both variants are compiled and have addresses to put in the table. The one for true may be
// called only where fast_bits() returned true.
template <bool FAST_BITS>
int store_kept_asked(const std::uint8_t* from, const std::uint8_t* kept, Mask keep, std::uint8_t* to) {
    return V::store_kept_asked<FAST_BITS>(to, V::load(from), V::load(kept), keep);
}

template <bool FAST_BITS>
std::uint64_t extract_asked(std::uint64_t bits, Mask mask) {
    return V::extract_asked<FAST_BITS>(bits, mask);
}

template <bool FAST_BITS>
Mask deposit_asked(std::uint64_t bits, Mask mask) {
    return V::deposit_asked<FAST_BITS>(bits, mask);
}

bool fast_bits() { return V::fast_bits(); }

void bit_xor(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_xor(V::load(a), V::load(b)));
}

bool fast_compress() { return V::fast_compress(); }

// The same pairing as for fast_bits(), but decided by the separate answer of fast_compress().
template <bool FAST_COMPRESS>
int store_compact_asked(const std::uint8_t* from, Mask keep, std::uint8_t* to) {
    return V::store_compact_asked<FAST_COMPRESS>(to, V::load(from), keep);
}

// This is a template only so that if constexpr can drop the call: in a plain function the
// discarded branch would still need lookup16 to exist in a form without a byte shuffle.
template <class F = V>
void lookup16(const std::uint8_t* table, const std::uint8_t* index, std::uint8_t* to) {
    if constexpr (F::BYTE_SHUFFLE)
        V::store(to, F::lookup16(table, V::load(index)));
}

// The entries are matched to the fields of Operations by position. Neighbours with the same
// signature, such as bit_or and bit_and, would still compile if swapped, so keep both orders in
// step. In each pair the variant for false comes first, so that the answer itself is the index.
constexpr Operations OPERATIONS{eq_mask64_of,
                                mask_of,
                                copy,
                                splat,
                                eq,
                                bit_or,
                                bit_and,
                                bit_andnot,
                                any_of,
                                lanes_up1,
                                lanes_up1_after,
                                lanes_down1,
                                lanes_down2,
                                store_compact,
                                lanes_of,
                                store_expand,
                                deposit,
                                select,
                                store_kept,
                                extract,
                                V::BYTE_SHUFFLE ? lookup16<> : nullptr,
                                bit_xor,
                                fast_bits,
                                {store_kept_asked<false>, store_kept_asked<true>},
                                {extract_asked<false>, extract_asked<true>},
                                {deposit_asked<false>, deposit_asked<true>},
                                fast_compress,
                                {store_compact_asked<false>, store_compact_asked<true>}};
