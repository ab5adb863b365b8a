// Whether this build runs under AddressSanitizer. The runtime moves a parked
// body's bytes within the stack and switches between stacks behind the
// compiler's back; a sanitizer build has to tell the sanitizer about both
// (stream.cpp, stream_fibers.cpp). Other builds compile none of it.
#ifndef TYPOTRIP_STREAM_SANITIZER_H
#define TYPOTRIP_STREAM_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__) // GCC
#define STREAM_ADDRESS_SANITIZER 1
#elif defined(__has_feature) // Clang
#if __has_feature(address_sanitizer)
#define STREAM_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef STREAM_ADDRESS_SANITIZER
#define STREAM_ADDRESS_SANITIZER 0
#endif

#endif
