// typo-pack's fast body over the vector form V (see typo_pack_fast.cpp),
// compiled once per form by each_form.h. Its entries: pack_body, and the
// choice log's blocks as bits and back (CHOICE_BITS).

#include "pairs/rendering_kernel.h"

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

    // What the block loop stored itself: plain bytes, their inner pairs all
    // '0's (the last byte's pair is the next piece's)...
    void stored_plain(const std::uint8_t* bytes, int n, std::uint64_t digraphs) {
        if (n == 0)
            return;
        const std::uint64_t inside = digraphs & ((std::uint64_t{1} << (n - 1)) - 1);
        plain_entries_ += is_digraph(previous_, bytes[0]) + static_cast<unsigned>(std::popcount(inside));
        previous_ = bytes[n - 1];
    }

    // ... a character's digraph...
    void stored_digraph(const TypoPair& pair) {
        plain_entries_ += is_digraph(previous_, pair.digraph[0]);
        put_entries();
        previous_ = pair.digraph[1];
    }

    // ... or a block of several characters, whose entries the loop stores here: in
    // the choice window where it has room, after the '0's counted.
    std::uint8_t* entry_space(std::uint8_t first) {
        plain_entries_ += is_digraph(previous_, first);
        if (plain_entries_ != 0) {
            stream_put_repeated(choice_, LOG_ZERO, plain_entries_);
            plain_entries_ = 0;
        }
        const StreamSpace space = stream_output_space(choice_);
        return space.count > ENTRY_ROOM ? space.bytes : spare_;
    }

    void commit_entries(std::uint8_t* at, int n, std::uint8_t last) {
        if (at == spare_)
            stream_put_bytes(choice_, spare_, static_cast<std::size_t>(n));
        else
            stream_commit_output(choice_, static_cast<std::uint32_t>(n)); // leaves room: never flushes
        previous_ = last;
    }

    // The '0's still counted.
    void finish() {
        stream_put_repeated(choice_, LOG_ZERO, plain_entries_);
        plain_entries_ = 0;
    }

private:
    // Entries a block may store: one per byte, and one for a character past it.
    static constexpr std::uint32_t ENTRY_ROOM = typo_pairs::RENDER_BLOCK + 1;

    // The counted '0's, then a '1'. Its usual case inline: a few entries
    // that leave some of the choice window free, stored as one piece of
    // ENTRY_PIECE bytes of which the first ones count.
    void put_entries() {
        constexpr std::uint32_t ENTRY_PIECE = 16;
        const StreamSpace space = stream_output_space(choice_);
        if (plain_entries_ < ENTRY_PIECE && space.count > ENTRY_PIECE) [[likely]] {
            std::memset(space.bytes, LOG_ZERO, ENTRY_PIECE);
            space.bytes[plain_entries_] = LOG_ONE;
            choice_->cur += plain_entries_ + 1;
        } else {
            stream_put_repeated(choice_, LOG_ZERO, plain_entries_);
            stream_put_byte(choice_, LOG_ONE);
        }
        plain_entries_ = 0;
    }

    Channel* choice_;
    std::uint64_t plain_entries_ = 0;                  // '0' entries counted and not yet written
    std::uint8_t previous_ = 0;                        // the last byte of the rendering; 0 begins no digraph
    std::uint8_t spare_[typo_pairs::RENDER_BLOCK + 1]; // a block's entries where the choice window is short of room
};

static_assert(typo_pairs::RenderingPassWriter<PackWriter> && typo_pairs::BlockObserver<PackWriter>);

void pack_body(StreamContext* context) {
    PackWriter writer(stream_channel(context, CHANNEL_OUT), stream_channel(context, CHANNEL_CHOICE));
    render_input(stream_channel(context, CHANNEL_IN1), writer);
    writer.finish();
    stream_yield(context, YIELD_DONE);
}

// A block's word of bits is kept as its 8 bytes, the low byte first: the
// portable form's word of bytes (load_word, store_word).
void entries_to_bits_of(const std::uint8_t* entries, std::size_t blocks, std::uint8_t* bits) {
    for (std::size_t k = 0; k < blocks; ++k)
        ::vectors::Portable::store_word(bits + 8 * k, V::eq_mask64(V::load(entries + BLOCK_BYTES * k), LOG_ONE));
}

void bits_to_entries_of(const std::uint8_t* bits, std::size_t blocks, std::uint8_t* entries) {
    for (std::size_t k = 0; k < blocks; ++k) {
        const Mask ones = ::vectors::Portable::load_word(bits + 8 * k);
        V::store(entries + BLOCK_BYTES * k, V::bit_or(V::splat(LOG_ZERO), V::bit_and(V::lanes_of(ones), V::splat(1))));
    }
}

constexpr ChoiceBits CHOICE_BITS{entries_to_bits_of, bits_to_entries_of};
