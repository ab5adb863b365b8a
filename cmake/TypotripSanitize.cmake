# Sanitizer and fuzzing builds. TYPOTRIP_SANITIZE builds every target with
# AddressSanitizer and UndefinedBehaviorSanitizer; the stream runtime then also
# tells AddressSanitizer about every switch between a driver's stack and a
# body's (lib/runtime/stream_fibers.cpp). TYPOTRIP_FUZZ (Clang only) adds the
# libFuzzer instrumentation and builds the targets in fuzz/.
option(TYPOTRIP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TYPOTRIP_FUZZ "Build the libFuzzer targets of fuzz/ (Clang; implies TYPOTRIP_SANITIZE)" OFF)

if(TYPOTRIP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TYPOTRIP_FUZZ needs Clang (libFuzzer); this is ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(TYPOTRIP_SANITIZE ON)
endif()

if(TYPOTRIP_SANITIZE)
  set(TYPOTRIP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(TYPOTRIP_FUZZ)
    # Coverage for libFuzzer in every object; only the fuzz targets link its main.
    list(APPEND TYPOTRIP_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${TYPOTRIP_SANITIZER_FLAGS}>")
  add_link_options(${TYPOTRIP_SANITIZER_FLAGS})
endif()
