// The one place that asks the processor which vector forms it runs.
#include "vectors/vectors.h"

namespace vectors {

namespace {

// Asked at the first call. Plain variables rather than a static local: the
// programs have one thread, and a guarded static would bring in the C++
// runtime library (and its 1.5 MiB of resident pages) for nothing else.
bool processor_asked = false;
bool processor_has_avx2 = false;

[[maybe_unused]] bool has_avx2() {
    if (!processor_asked) [[unlikely]] {
#if defined(TYPOTRIP_VECTORS_X86_64)
        // Set only where the operating system also saves the AVX registers.
        // The AVX2 form is compiled for POPCNT as well (see avx2.h).
        processor_has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
        processor_asked = true;
    }
    return processor_has_avx2;
}

} // namespace

bool form_runs(VectorForm form) {
    switch (form) {
    case VectorForm::portable:
        return true;
#if defined(TYPOTRIP_VECTORS_X86_64)
    case VectorForm::sse2: // every x86-64 processor
        return true;
    case VectorForm::avx2:
        return has_avx2();
#endif
#if defined(TYPOTRIP_VECTORS_NEON)
    case VectorForm::neon: // every AArch64 processor
        return true;
#endif
    default:
        return false;
    }
}

VectorForm widest_form() {
    VectorForm widest = VectorForm::portable;
    for (VectorForm form : BUILT_FORMS)
        if (form_runs(form))
            widest = form;
    return widest;
}

} // namespace vectors
