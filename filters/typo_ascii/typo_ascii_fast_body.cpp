// The ASCII rendering over whole windows: the pass scans each window for lead
// bytes and the plain runs between them are copied into the output window in
// bulk. It writes the same bytes, in the same full output windows, as the
// step-by-step reference_body.
#include <cstring>

#include "rendering_pass.h"
#include "typo_ascii.h"

namespace typo_ascii {

namespace {

class RenderingWriter {
public:
    explicit RenderingWriter(Channel* out) : out_(out) {}

    void plain(const std::uint8_t* bytes, std::size_t n) {
        const StreamSpace space = stream_output_space(out_);
        if (n < space.count) { // the usual case: the run fits and leaves the window open
            std::memcpy(space.bytes, bytes, n);
            stream_commit_output(out_, static_cast<std::uint32_t>(n));
            return;
        }
        stream_put_bytes(out_, bytes, n);
    }

    void digraph(const typo_pairs::TypoPair& pair) {
        for (std::uint8_t byte : pair.digraph)
            stream_put_byte(out_, byte);
    }

    // What the pass stores straight into the output window.
    Channel* output() const { return out_; }
    static constexpr bool PLAIN_IS_COPY = true; // plain bytes are copied as they are
    static std::uint8_t plain_byte(std::uint8_t byte) { return byte; }
    static void digraph_bytes(const typo_pairs::TypoPair& pair, std::uint8_t* at) {
        std::memcpy(at, pair.digraph, typo_pairs::PAIR_DIGRAPH_LENGTH);
    }

private:
    Channel* out_;
};

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "rendering_kernel.h"
#include "each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(render_body<RenderingWriter>);

void filter_body(StreamContext* context) { vectors::widest(FAST_BODIES)(context); }

std::span<const vectors::NamedBody> bodies() { return vectors::body_list<reference_body, FAST_BODIES>(); }

} // namespace typo_ascii
