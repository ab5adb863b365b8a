// The origin log over whole windows. The pass scans each window for lead
// bytes; a plain run of n bytes is n entries '0', set in the output window in
// bulk, and a replaced character is the two entries "10" of its digraph.
//
// An entry is written as soon as its byte is known to be plain or a digraph's:
// only a lead byte, or E2 80, at the end of a window is undecided, and the
// pass holds those until the next window. The held entries of the reference
// body's delay window therefore need no ring here. The log, and the full
// output windows in which it leaves, are those of reference_body; only the
// moments of the output yields relative to the input differ.
#include "pairs/rendering_pass.h"
#include "typo_origins/typo_origins.h"

namespace typo_origins {

namespace {

using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;

class OriginLogWriter {
public:
    explicit OriginLogWriter(Channel* out) : out_(out) {}

    // One '0' per byte taken over; the bytes themselves do not matter.
    void plain(const std::uint8_t*, std::size_t n) { stream_put_repeated(out_, LOG_ZERO, n); }

    // The digraph's first byte stands for the character, its second does not.
    void digraph(const typo_pairs::TypoPair&) {
        stream_put_byte(out_, LOG_ONE);
        stream_put_byte(out_, LOG_ZERO);
    }

    // What the pass stores straight into the output window.
    Channel* output() const { return out_; }
    static constexpr bool PLAIN_IS_COPY = false; // every plain byte is the same entry
    static constexpr std::uint8_t plain_byte(std::uint8_t) { return LOG_ZERO; }
    static constexpr std::uint8_t digraph_byte(const typo_pairs::TypoPair&, int i) {
        return i == 0 ? LOG_ONE : LOG_ZERO;
    }

private:
    Channel* out_;
};

static_assert(typo_pairs::RenderingPassWriter<OriginLogWriter>);
static_assert(typo_pairs::PAIR_DIGRAPH_LENGTH == 2, "a digraph has one entry '1' and one entry '0'");

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "pairs/rendering_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(render_body<OriginLogWriter>);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

} // namespace typo_origins
