// typo-pack's fast body over the vector form V (see typo_pack_fast_body.cpp),
// compiled once per form by each_form.h. Its entry: pack_body.

#include "rendering_kernel.h"

class PackWriter : public typo_pairs::RenderingWriter {
public:
    PackWriter(Channel* out, Channel* choice) : RenderingWriter(out), choice_(choice) {}

    void plain(const std::uint8_t* bytes, std::size_t n) {
        RenderingWriter::plain(bytes, n);
        if (n == 0)
            return;
        plain_entries_ += is_digraph(previous_, bytes[0]) + count_digraphs(bytes, n);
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
        stream_put_repeated(choice_, LOG_ZERO, plain_entries_);
        plain_entries_ = 0;
        stream_put_byte(choice_, LOG_ONE);
        previous_ = pair.digraph[1];
    }

    // The '0's still counted.
    void finish() {
        stream_put_repeated(choice_, LOG_ZERO, plain_entries_);
        plain_entries_ = 0;
    }

private:
    Channel* choice_;
    std::uint64_t plain_entries_ = 0; // '0' entries counted and not yet written
    std::uint8_t previous_ = 0;       // the last byte of the rendering; 0 begins no digraph
};

static_assert(typo_pairs::BlockObserver<PackWriter>);

void pack_body(StreamContext* context) {
    PackWriter writer(stream_channel(context, CHANNEL_OUT), stream_channel(context, CHANNEL_CHOICE));
    render_input(stream_channel(context, CHANNEL_IN1), writer);
    writer.finish();
    stream_yield(context, YIELD_DONE);
}
