// Kernel of the vector tests: each operation of the form V on blocks in
// memory, so that the tests compare every form's results byte for byte.
// Included once per form by each_form.h.

Mask eq_mask64_of(const std::uint8_t* block, std::uint8_t byte) { return V::eq_mask64(V::load(block), byte); }

Mask mask_of(const std::uint8_t* lanes) { return V::mask(V::load(lanes)); }

void copy(const std::uint8_t* from, std::uint8_t* to) { V::store(to, V::load(from)); }

void splat(std::uint8_t byte, std::uint8_t* to) { V::store(to, V::splat(byte)); }

void eq(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::eq(V::load(a), V::load(b)));
}

void bit_or(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_or(V::load(a), V::load(b)));
}

void bit_and(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_and(V::load(a), V::load(b)));
}

void bit_andnot(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to) {
    V::store(to, V::bit_andnot(V::load(a), V::load(b)));
}

bool any_of(const std::uint8_t* lanes) { return V::any(V::load(lanes)); }

constexpr Operations OPERATIONS{eq_mask64_of, mask_of, copy, splat, eq, bit_or, bit_and, bit_andnot, any_of};
