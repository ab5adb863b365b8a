# Shared by the cross toolchain files beside this one, each of which sets
# CMAKE_SYSTEM_PROCESSOR, TYPOTRIP_TARGET_TRIPLE (the GNU triplet of Debian's
# cross compiler, g++-TRIPLET), TYPOTRIP_QEMU (the qemu-user program for
# that machine) and TYPOTRIP_DEBIAN_ARCH (Debian's name of the architecture,
# the Architecture of its package) and then includes this file. The built programs and tests
# run under that emulator (Debian's qemu-user) with the cross sysroot
# /usr/TRIPLET as their library root.
set(CMAKE_SYSTEM_NAME Linux)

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

find_program(TYPOTRIP_QEMU_PATH ${TYPOTRIP_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TYPOTRIP_QEMU_PATH} -L ${TYPOTRIP_TARGET_SYSROOT})
