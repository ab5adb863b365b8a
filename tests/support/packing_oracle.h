// What typo-pack and typo-unpack compute, stated through the chain of single
// steps they replace: the direct rendering and origin log, the backward log
// of the rendering, the projection of the one onto the other, and the direct
// restore.
#ifndef TYPOTRIP_PACKING_ORACLE_H
#define TYPOTRIP_PACKING_ORACLE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "support/backward_oracle.h"
#include "support/projection_oracle.h"
#include "support/rendering_oracle.h"
#include "support/restore_oracle.h"

struct PackedParts {
    std::string ascii;  // the rendering
    std::string choice; // one entry per digraph occurrence of it
};

inline PackedParts pack_directly(std::string_view text) {
    const Rendering rendering = render_directly(text);
    return {rendering.ascii, project_directly(rendering.origin_log, expected_backward_log(rendering.ascii)).choice};
}

// The 32-bit little-endian length field.
inline std::string length_field(std::uint64_t length) {
    std::string field;
    for (int i = 0; i < 4; ++i)
        field.push_back(static_cast<char>(length >> (8 * i)));
    return field;
}

// The whole packed file.
inline std::string packed_file(std::string_view text) {
    const PackedParts parts = pack_directly(text);
    return parts.ascii + parts.choice + length_field(parts.choice.size());
}

// What typo-restore writes from the rendering, its backward log and a choice log.
inline std::string unpack_directly(std::string_view ascii, std::string_view choice) {
    return restore_directly(ascii, expected_backward_log(ascii), choice);
}

#endif
