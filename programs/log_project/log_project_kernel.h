// log-project's fast body over the vector form V (see log_project_fast.cpp),
// compiled once per form by each_form.h. Its entry: project_body.

struct BlockMasks {
    Mask selected;
    bool suspicious; // a '1' in the first log where the backward log has no '1'
};

// The suspicious lanes are tested at once, not turned into a mask first;
// inlined into the loop in every form (GCC would call the SSE2 one).
TYPOTRIP_VECTOR_OP BlockMasks block_masks(const std::uint8_t* first, const std::uint8_t* backward) {
    const V::Block one = V::splat(LOG_ONE);
    const V::Block selected = V::eq(V::load(backward), one);
    const V::Block ones = V::eq(V::load(first), one);
    return {V::mask(selected), V::any(V::bit_andnot(selected, ones))};
}

// Where V::extract is one instruction, a block is taken as bits: its
// selected entries of the first log, when each is '0' or '1', are the bits
// of the first log's '1's taken by the selected mask, spread back to '0'/'1'
// bytes and stored as one block (BLOCK bytes written, the selected counted).
struct BitBlock {
    Mask selected;
    Mask ones;
    bool step; // a possible mismatch, or a selected entry that is neither '0' nor '1'
};

TYPOTRIP_VECTOR_OP BitBlock bit_block(const std::uint8_t* first, const std::uint8_t* backward) {
    static_assert((LOG_ZERO | 1) == LOG_ONE && (LOG_ONE | 1) == LOG_ONE);
    const V::Block one = V::splat(LOG_ONE);
    const V::Block a = V::load(first);
    const V::Block selected = V::eq(V::load(backward), one);
    const V::Block ones = V::eq(a, one);
    const V::Block entry = V::eq(V::bit_or(a, V::splat(1)), one); // '0' or '1', no other byte
    const V::Block step = V::bit_or(V::bit_andnot(selected, ones), V::bit_andnot(entry, selected));
    return {V::mask(selected), V::mask(ones), V::any(step)};
}

TYPOTRIP_VECTOR_OP std::uint8_t* store_bits(std::uint64_t bits, int count, std::uint8_t* to) {
    const V::Block lanes = V::lanes_of(bits);
    V::store(to, V::bit_or(V::bit_and(lanes, V::splat(LOG_ONE ^ LOG_ZERO)), V::splat(LOG_ZERO)));
    return to + count;
}

template <bool BITS>
Stretch project_blocks(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    StreamSpace space = stream_output_space(out);
    std::uint8_t* to = space.bytes;
    std::size_t i = 0;
    for (;;) {
        // The blocks taken at once, in a loop of their own that calls
        // nothing, so that its constants stay in registers.
        for (; i + BLOCK <= n; i += BLOCK) {
            bool step;
            Mask selected;
            Mask ones = 0;
            if constexpr (BITS) {
                const BitBlock block = bit_block(first + i, backward + i);
                step = block.step;
                selected = block.selected;
                ones = block.ones;
            } else {
                const BlockMasks masks = block_masks(first + i, backward + i);
                step = masks.suspicious;
                selected = masks.selected;
            }
            if (step || static_cast<std::size_t>(space.bytes + space.count - to) < BLOCK) [[unlikely]]
                break;
            if constexpr (BITS)
                to = store_bits(V::extract_asked<true>(ones, selected), __builtin_popcountll(selected), to);
            else
                to = write_selected(first + i, selected, to);
        }
        if (i + BLOCK > n)
            break;
        // A possible mismatch, or an output window close to full: one
        // position at a time, which hands a full window over at once.
        stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
        const Stretch block = project_positions(first, backward, i, i + BLOCK, out);
        if (block.mismatch)
            return block;
        space = stream_output_space(out);
        to = space.bytes;
        i += BLOCK;
    }
    stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
    return project_positions(first, backward, i, n, out);
}

Stretch project(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    return V::fast_bits() ? project_blocks<true>(first, backward, n, out)
                          : project_blocks<false>(first, backward, n, out);
}

void project_body(StreamContext* context) {
    Channel* first = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    for (;;) {
        const StreamWindow a = stream_next_window(first);
        if (a.count == 0) {
            stream_get_byte(backward); // the reference body reads it too, whatever it is
            break;
        }
        const StreamWindow b = stream_next_window(backward);
        if (b.count == 0)
            break;

        const std::uint32_t shared = a.count < b.count ? a.count : b.count;
        const Stretch stretch = project(a.bytes, b.bytes, shared, out);
        const auto used = static_cast<std::uint32_t>(stretch.used);
        stream_give_back(first, a.count - used);
        stream_give_back(backward, b.count - used);
        if (stretch.mismatch) {
            report_error(MISSING_MATCH_MESSAGE);
            stream_set_status(context, STATUS_MISMATCH);
            break;
        }
    }
    stream_yield(context, YIELD_DONE);
}
