# Cross build for 64-bit Arm Linux (AArch64) with Debian's g++-aarch64-linux-gnu; the
# programs and tests run under qemu-aarch64 (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TYPOTRIP_TARGET_TRIPLE aarch64-linux-gnu)
set(TYPOTRIP_QEMU qemu-aarch64)
set(TYPOTRIP_DEBIAN_ARCH arm64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
