// The one place that asks the processor which vector forms it runs.
#include "vectors/vectors.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(TYPOTRIP_VECTORS_NEON) && defined(__arm__)
#include <sys/auxv.h>
#endif

namespace vectors {

namespace {

// Asked at the first call. Plain variables rather than a static local: the
// programs have one thread, and a guarded static would bring in the C++
// runtime library (and its 1.5 MiB of resident pages) for nothing else.
bool processor_asked = false;
[[maybe_unused]] bool processor_has_sse2 = false;
[[maybe_unused]] bool processor_has_avx2 = false;
[[maybe_unused]] bool processor_has_neon = false;

[[maybe_unused]] void ask_processor() {
    if (processor_asked) [[likely]]
        return;
#if defined(TYPOTRIP_VECTORS_X86)
#if defined(__x86_64__)
    processor_has_sse2 = true; // every x86-64 processor
#else
    processor_has_sse2 = __builtin_cpu_supports("sse2");
#endif
    // Set only where the operating system also saves the AVX registers.
    // The AVX2 form is compiled for POPCNT and BMI2 as well (see avx2.h).
    processor_has_avx2 =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2");
#endif
#if defined(TYPOTRIP_VECTORS_NEON)
#if defined(__aarch64__)
    processor_has_neon = true; // every AArch64 processor
#else
    processor_has_neon = (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#endif
#endif
    processor_asked = true;
}

} // namespace

bool deposit_asked = false;
bool deposit_fast = false;

bool ask_bit_deposit() {
#if defined(__x86_64__)
    {
        // BMI2's pdep is one instruction on Intel's processors and on AMD's
        // from family 19h (Zen 3) on; before, AMD's run it as microcode whose
        // time grows with the bits set, slower than a loop.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        bool slow = false;
        if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0 && ebx == 0x68747541 && edx == 0x69746E65 &&
            ecx == 0x444D4163) { // "AuthenticAMD"
            __get_cpuid(1, &eax, &ebx, &ecx, &edx);
            unsigned family = eax >> 8 & 0xF;
            if (family == 0xF)
                family += eax >> 20 & 0xFF;
            slow = family < 0x19;
        }
        deposit_fast = __builtin_cpu_supports("bmi2") && !slow;
    }
#endif
    deposit_asked = true;
    return deposit_fast;
}

bool compress_asked = false;
bool compress_present = false;

bool ask_byte_compress() {
#if defined(__x86_64__)
    // The compiler's check counts an AVX-512 feature only where the
    // operating system saves the mask and 512-bit registers too.
    compress_present = __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vl") &&
                       __builtin_cpu_supports("avx512bw");
#endif
    compress_asked = true;
    return compress_present;
}

bool form_runs(VectorForm form) {
    switch (form) {
    case VectorForm::portable:
        return true;
#if defined(TYPOTRIP_VECTORS_X86)
    case VectorForm::sse2:
        ask_processor();
        return processor_has_sse2;
    case VectorForm::avx2:
        ask_processor();
        return processor_has_avx2;
#endif
#if defined(TYPOTRIP_VECTORS_NEON)
    case VectorForm::neon:
        ask_processor();
        return processor_has_neon;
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
