# Cross build for 64-bit little-endian POWER Linux (ELFv2) with Debian's g++-powerpc64le-linux-gnu; the
# programs and tests run under qemu-ppc64le (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TYPOTRIP_TARGET_TRIPLE powerpc64le-linux-gnu)
set(TYPOTRIP_QEMU qemu-ppc64le)
set(TYPOTRIP_DEBIAN_ARCH ppc64el)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
