# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the
# built programs and tests run under qemu-aarch64 (Debian's qemu-user) with
# the cross sysroot as their library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TYPOTRIP_TARGET_TRIPLE aarch64-linux-gnu)
set(TYPOTRIP_TARGET_SYSROOT /usr/${TYPOTRIP_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${TYPOTRIP_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TYPOTRIP_TARGET_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${TYPOTRIP_TARGET_TRIPLE}-gcc)

# Headers, libraries and packages come from the target's tree only; the
# build machine's (its GoogleTest among them) are for the wrong machine.
set(CMAKE_FIND_ROOT_PATH ${TYPOTRIP_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TYPOTRIP_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TYPOTRIP_QEMU_AARCH64} -L ${TYPOTRIP_TARGET_SYSROOT})
