# Cross build for IBM Z Linux (s390x, big-endian) with Debian's g++-s390x-linux-gnu; the
# programs and tests run under qemu-s390x (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TYPOTRIP_TARGET_TRIPLE s390x-linux-gnu)
set(TYPOTRIP_QEMU qemu-s390x)
set(TYPOTRIP_DEBIAN_ARCH s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
