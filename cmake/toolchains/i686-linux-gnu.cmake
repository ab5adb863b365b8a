# Cross build for 32-bit x86 Linux (Debian's i386, an i686 baseline without SSE2) with Debian's
# g++-i686-linux-gnu; the programs and tests run under qemu-i386 (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TYPOTRIP_TARGET_TRIPLE i686-linux-gnu)
set(TYPOTRIP_QEMU qemu-i386)
set(TYPOTRIP_DEBIAN_ARCH i386)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
