// The vector layer: a 64-byte block of bytes, and the 64-bit mask of its
// bytes that equal a given one (bit i for byte i), in one form per
// instruction set; and the one choice of the widest form this machine runs.
//
// Using it from a fast body
// -------------------------
// 1. Write the body once, over the form V, in a kernel file without an
//    include guard (see digraph_log/digraph_log_kernel.h for a small one). The
//    kernel includes nothing; it uses V's operations:
//
//      V::Block                     64 bytes
//      V::VECTOR_REGISTERS          false for the portable form, whose blocks are words
//      V::load(p), V::store(p, b)   p[0..64), any alignment
//      V::splat(byte)               a block of one byte value
//      V::eq_mask64(b, byte)        Mask of the bytes of b equal to byte
//      V::eq(a, b)                  a block, 0xFF where a and b agree, else 0
//      V::bit_or(a, b), V::bit_and(a, b)
//      V::bit_andnot(a, b)          ~a & b
//      V::mask(lanes)               Mask of the bytes of lanes whose high bit is set
//      V::any(lanes)                whether any byte of lanes has its high bit set
//      V::lanes_up1(b)              lane i takes lane i - 1, lane 0 is 0
//      V::lanes_up1_after(before, b)
//                                   the same, lane 0 taking lane 63 of before
//      V::lanes_down<N>(b)          lane i takes lane i + N, the last N lanes are 0 (0 < N < 8)
//      V::store_compact(p, b, keep) the bytes of b whose bit of keep is set, in
//                                   order, from p on; writes p[0..64), returns how many
//      V::lanes_of(mask)            a block, 0xFF where the bit of mask is set, else 0
//      V::BYTE_SHUFFLE              whether the form has V::lookup16(table, b): lane i
//                                   is table[b[i]] for a table of 16 bytes, b's lanes below 16
//      V::deposit(bits, mask)       the low bits of bits placed in order on the set bits of mask
//      V::store_expand(p, b, extra, after)
//                                   the bytes of b in order, each followed by the
//                                   byte of extra in its place where its bit of
//                                   after is set; writes p[0..128), returns how many
//      V::select(lanes, a, b)       a block, lane i from a where lanes[i] is 0xFF, from b where 0
//      V::store_kept(p, b, kept, keep)
//                                   V::store_compact(p, b, keep), where kept is
//                                   V::lanes_of(keep), given as well
//      V::extract(bits, mask)       the bits of bits on the set bits of mask, in order,
//                                   as the low bits of the result
//      V::fast_bits()               whether V::extract and V::store_kept run as
//                                   BMI2's pext here, V::deposit as its pdep (else as
//                                   loops and store_compact)
//      V::extract_asked<FAST_BITS>(bits, mask), V::store_kept_asked<FAST_BITS>(p, b, kept, keep),
//      V::deposit_asked<FAST_BITS>(bits, mask)
//                                   the same for a kernel that asked V::fast_bits()
//                                   once, FAST_BITS its answer: nothing asked per call
//      V::bit_xor(a, b)
//      V::fast_compress()           whether V::store_compact_asked<true> runs here (as
//                                   AVX-512's byte compress: the AVX2 form only)
//      V::store_compact_asked<FAST_COMPRESS>(p, b, keep)
//                                   V::store_compact for a kernel that asked
//                                   V::fast_compress() once, FAST_COMPRESS its answer
//
//    and plain integer operations on the Mask (|, &, ~, shifts,
//    std::countr_zero). A window's last bytes, short of a block, are the
//    kernel's own business (a loop of bytes, or a block that overlaps bytes
//    already done).
// 2. In the body's .cpp file, include every header the kernel uses, then
//
//      #define TYPOTRIP_VECTOR_KERNEL "my_kernel.h"
//      #include "vectors/each_form.h"
//
//    inside the body's namespace. That compiles the kernel once for every
//    form of this build, each copy in its own namespace (portable_form,
//    sse2_form, ...) and for its own instructions; and
//
//      constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(my_body);
//
//    lists the kernel's entry my_body in every form.
// 3. The program runs vectors::widest(FAST_BODIES); the tests, the fuzz
//    targets and the benchmark run every form this machine has, through the
//    program's list of bodies (TYPOTRIP_DEFINE_BODIES, bodies/body_list.h).
//
// A new form is a header with the operations above, one block in
// each_form.h and its line in TYPOTRIP_FORM_TABLE there, and its check in
// cpu.cpp.
#ifndef TYPOTRIP_VECTORS_H
#define TYPOTRIP_VECTORS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "vectors/portable.h"
#include "vectors/vector_block.h"

// The forms this build has besides the portable one. On x86-64 and AArch64
// every processor runs SSE2 or NEON; on i386 SSE2, and on 32-bit Arm with a
// floating-point unit NEON, are built all the same and run where cpu.cpp
// finds them.
#if defined(__x86_64__) || defined(__i386__)
#define TYPOTRIP_VECTORS_X86 1
#include "vectors/avx2.h"
#include "vectors/sse2.h"
#elif (defined(__aarch64__) && defined(__ARM_NEON) || defined(__arm__) && __ARM_ARCH >= 7 && !defined(__SOFTFP__)) &&  \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TYPOTRIP_VECTORS_NEON 1
#include "vectors/neon.h"
#endif

namespace vectors {

enum class VectorForm : std::uint8_t { portable, sse2, avx2, neon };

// The forms of this build, narrowest first.
inline constexpr VectorForm BUILT_FORMS[] = {
    VectorForm::portable,
#if defined(TYPOTRIP_VECTORS_X86)
    VectorForm::sse2,
    VectorForm::avx2,
#endif
#if defined(TYPOTRIP_VECTORS_NEON)
    VectorForm::neon,
#endif
};
inline constexpr std::size_t BUILT_FORM_COUNT = std::size(BUILT_FORMS);

constexpr const char* form_name(VectorForm form) {
    switch (form) {
    case VectorForm::portable:
        return "portable";
    case VectorForm::sse2:
        return "sse2";
    case VectorForm::avx2:
        return "avx2";
    case VectorForm::neon:
        return "neon";
    }
    return "?";
}

// Whether this machine's processor runs the form (a form of another build
// never does), and the widest form it runs. The processor is asked once.
bool form_runs(VectorForm form);
VectorForm widest_form();

// Whether the processor has BMI2's bit deposit (pdep) and runs it fast: the
// AVX2 form's V::deposit uses it then, a loop otherwise. Asked once, at the
// first call; the answer is read inline after that.
extern bool deposit_asked;
extern bool deposit_fast;
bool ask_bit_deposit();
inline bool fast_bit_deposit() { return deposit_asked ? deposit_fast : ask_bit_deposit(); }

// Whether the processor has AVX-512's byte compress on 32-byte vectors
// (VBMI2, VL, and BW's mask moves) and the operating system saves the mask
// registers: the AVX2 form's store_compact_asked<true> uses it. Asked once,
// like fast_bit_deposit.
extern bool compress_asked;
extern bool compress_present;
bool ask_byte_compress();
inline bool byte_compress() { return compress_asked ? compress_present : ask_byte_compress(); }

// One thing per form of this build, narrowest first: the entries of a
// kernel (see TYPOTRIP_FORM_TABLE in each_form.h).
template <class T>
struct FormEntry {
    VectorForm form;
    T value;
};
template <class T>
using FormTable = std::array<FormEntry<T>, BUILT_FORM_COUNT>;

// The entry of the widest form this machine runs.
template <class T>
T widest(const FormTable<T>& table) {
    const VectorForm form = widest_form();
    for (const FormEntry<T>& entry : table)
        if (entry.form == form)
            return entry.value;
    return table[0].value; // the portable form
}

} // namespace vectors

#endif
