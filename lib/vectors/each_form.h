// Compiles a kernel once for every vector form of this build (see the usage
// note in vectors.h). Before including this, include every header the
// kernel uses and define TYPOTRIP_VECTOR_KERNEL to the kernel's file name.
//
// Each copy lands in its own namespace, portable_form, sse2_form, avx2_form
// or neon_form, inside an anonymous namespace of the including namespace,
// where V names the form (and BLOCK_BYTES and Mask are at hand). No include guard: a translation unit includes
// this once for each kernel, each time in another namespace.
//
// Why a kernel is compiled like this, and not as a template over V nor in a
// translation unit of its own built with -mavx2:
//  - AVX2 intrinsics are inlined only into functions compiled for AVX2, and
//    a template defined once is compiled with the target of its definition,
//    whatever form it is instantiated with; so the kernel's text itself must
//    stand inside the AVX2 region.
//  - A translation unit built with -mavx2 compiles every inline function it
//    uses for AVX2 as well, the standard library's and the runtime's among
//    them, and emits them as weak symbols that the linker merges with the
//    plain copies of other translation units, keeping any one of them: a
//    processor without AVX2 could then run AVX2 code outside every kernel.
//    Inside the region only what is written there is compiled for AVX2; the
//    headers included before it keep the default target, and their inline
//    functions are inlined into the kernel as they are anywhere.
//  - The anonymous namespace gives every function of every copy internal
//    linkage, so no copy shares a symbol with any other code.
#ifndef TYPOTRIP_VECTOR_KERNEL
#error "define TYPOTRIP_VECTOR_KERNEL to the kernel's file name before including each_form.h"
#endif

#include "vectors/vectors.h"

namespace {

namespace portable_form {
using V = ::vectors::Portable;
using ::vectors::BLOCK_BYTES;
using ::vectors::Mask;
#include TYPOTRIP_VECTOR_KERNEL
} // namespace portable_form

#if defined(TYPOTRIP_VECTORS_X86)
TYPOTRIP_SSE2_BEGIN
namespace sse2_form {
using V = ::vectors::Sse2;
using ::vectors::BLOCK_BYTES;
using ::vectors::Mask;
#include TYPOTRIP_VECTOR_KERNEL
} // namespace sse2_form
TYPOTRIP_SSE2_END

TYPOTRIP_AVX2_BEGIN
namespace avx2_form {
using V = ::vectors::Avx2;
using ::vectors::BLOCK_BYTES;
using ::vectors::Mask;
#include TYPOTRIP_VECTOR_KERNEL
} // namespace avx2_form
TYPOTRIP_AVX2_END
#endif

#if defined(TYPOTRIP_VECTORS_NEON)
TYPOTRIP_NEON_BEGIN
namespace neon_form {
using V = ::vectors::Neon;
using ::vectors::BLOCK_BYTES;
using ::vectors::Mask;
#include TYPOTRIP_VECTOR_KERNEL
} // namespace neon_form
TYPOTRIP_NEON_END
#endif

} // namespace

#undef TYPOTRIP_VECTOR_KERNEL

// TYPOTRIP_FORM_TABLE(name): a vectors::FormTable of the kernel's `name` in
// every form above, in the order of vectors::BUILT_FORMS.
// clang-format off
#ifndef TYPOTRIP_FORM_TABLE
#if defined(TYPOTRIP_VECTORS_X86)
#define TYPOTRIP_FORM_TABLE(...)                                                                                      \
    {{{::vectors::VectorForm::portable, portable_form::__VA_ARGS__},                                                  \
      {::vectors::VectorForm::sse2, sse2_form::__VA_ARGS__},                                                          \
      {::vectors::VectorForm::avx2, avx2_form::__VA_ARGS__}}}
#elif defined(TYPOTRIP_VECTORS_NEON)
#define TYPOTRIP_FORM_TABLE(...)                                                                                      \
    {{{::vectors::VectorForm::portable, portable_form::__VA_ARGS__}, {::vectors::VectorForm::neon, neon_form::__VA_ARGS__}}}
#else
#define TYPOTRIP_FORM_TABLE(...) {{{::vectors::VectorForm::portable, portable_form::__VA_ARGS__}}}
#endif
#endif
// clang-format on
