# Cross build for 32-bit Arm Linux, hard-float EABI (Debian's armhf: ARMv7-A, Thumb-2, VFPv3-D16,
# NEON optional) with Debian's g++-arm-linux-gnueabihf; the programs and tests run under qemu-arm
# (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TYPOTRIP_TARGET_TRIPLE arm-linux-gnueabihf)
set(TYPOTRIP_QEMU qemu-arm)
set(TYPOTRIP_DEBIAN_ARCH armhf)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
