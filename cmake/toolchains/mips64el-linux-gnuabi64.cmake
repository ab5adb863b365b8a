# Cross build for 64-bit little-endian MIPS Linux, n64 ABI (Debian's mips64el: MIPS64 release 2)
# with Debian's g++-mips64el-linux-gnuabi64; the programs and tests run under qemu-mips64el
# (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(TYPOTRIP_TARGET_TRIPLE mips64el-linux-gnuabi64)
set(TYPOTRIP_QEMU qemu-mips64el)
set(TYPOTRIP_DEBIAN_ARCH mips64el)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
