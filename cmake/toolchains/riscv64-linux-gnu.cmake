# Cross build for 64-bit RISC-V Linux (LP64D) with Debian's g++-riscv64-linux-gnu; the
# programs and tests run under qemu-riscv64 (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TYPOTRIP_TARGET_TRIPLE riscv64-linux-gnu)
set(TYPOTRIP_QEMU qemu-riscv64)
set(TYPOTRIP_DEBIAN_ARCH riscv64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
