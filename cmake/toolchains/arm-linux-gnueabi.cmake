# Cross build for 32-bit Arm Linux, soft-float EABI (Debian's armel: ARMv5TE, no floating-point
# unit) with Debian's g++-arm-linux-gnueabi; the programs and tests run under qemu-arm (Debian's
# qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(TYPOTRIP_TARGET_TRIPLE arm-linux-gnueabi)
set(TYPOTRIP_QEMU qemu-arm)
set(TYPOTRIP_DEBIAN_ARCH armel)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
