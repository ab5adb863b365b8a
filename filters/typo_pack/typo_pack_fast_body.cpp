// The body of typo-pack that the program runs: the rendering pass of
// typo-ascii, with a writer that also counts the digraph occurrences of what
// it writes.
//
// Entries are decided where a digraph's second byte is written: every pair of
// adjacent plain bytes is a digraph the text had already ('0'), and so is a
// pair across a character's digraph and the byte before or after it; only a
// character's own digraph is '1'. The '0's are counted, not written, until a
// '1' or the end comes, so that a run of plain text costs one population
// count per block.
#include <bit>
#include <cstdint>

#include "digraph_mask.h"
#include "packed_format.h"
#include "rendering_pass.h"
#include "typo_pack.h"

namespace typo_pack {

namespace {

using typo_pairs::is_digraph;
using typo_pairs::TypoPair;

class PackWriter : public typo_pairs::RenderingWriter {
public:
    PackWriter(Channel* out, Channel* choice) : RenderingWriter(out), choice_(choice) {}

    void plain(const std::uint8_t* bytes, std::size_t n) {
        RenderingWriter::plain(bytes, n);
        if (n == 0)
            return;
        plain_entries_ += is_digraph(previous_, bytes[0]) + typo_pairs::count_digraphs(bytes, n);
        previous_ = bytes[n - 1];
    }

    void digraph(const TypoPair& pair) {
        RenderingWriter::digraph(pair);
        stored_digraph(pair);
    }

    // What the block loop stored itself.
    void stored_plain(const std::uint8_t* bytes, int n, std::uint64_t digraphs) {
        if (n == 0)
            return;
        const std::uint64_t inside = digraphs & ((std::uint64_t{1} << (n - 1)) - 1);
        plain_entries_ += is_digraph(previous_, bytes[0]) + static_cast<unsigned>(std::popcount(inside));
        previous_ = bytes[n - 1];
    }

    void stored_digraph(const TypoPair& pair) {
        plain_entries_ += is_digraph(previous_, pair.digraph[0]);
        stream_put_repeated(choice_, packing::CHOICE_PLAIN, plain_entries_);
        plain_entries_ = 0;
        stream_put_byte(choice_, packing::CHOICE_TYPOGRAPHIC);
        previous_ = pair.digraph[1];
    }

    // The '0's still counted.
    void finish() {
        stream_put_repeated(choice_, packing::CHOICE_PLAIN, plain_entries_);
        plain_entries_ = 0;
    }

private:
    Channel* choice_;
    std::uint64_t plain_entries_ = 0; // '0' entries counted and not yet written
    std::uint8_t previous_ = 0;       // the last byte of the rendering; 0 begins no digraph
};

static_assert(typo_pairs::BlockObserver<PackWriter>);

template <typo_pairs::RenderVectors vectors>
void pack_body(StreamContext* context) {
    PackWriter writer(stream_channel(context, CHANNEL_OUT), stream_channel(context, CHANNEL_CHOICE));
    typo_pairs::render_input<vectors>(stream_channel(context, CHANNEL_IN1), writer);
    writer.finish();
    stream_yield(context, YIELD_DONE);
}

} // namespace

void filter_body(StreamContext* context) { pack_body<typo_pairs::RenderVectors::widest>(context); }
void sse2_body(StreamContext* context) { pack_body<typo_pairs::RenderVectors::sse2>(context); }
void portable_body(StreamContext* context) { pack_body<typo_pairs::RenderVectors::none>(context); }

} // namespace typo_pack
