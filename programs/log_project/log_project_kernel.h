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

Stretch project(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    StreamSpace space = stream_output_space(out);
    std::uint8_t* to = space.bytes;
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        const BlockMasks masks = block_masks(first + i, backward + i);
        if (masks.suspicious || static_cast<std::size_t>(space.bytes + space.count - to) < BLOCK) [[unlikely]] {
            // A possible mismatch, or an output window close to full: one
            // position at a time, which hands a full window over at once.
            stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
            const Stretch block = project_positions(first, backward, i, i + BLOCK, out);
            if (block.mismatch)
                return block;
            space = stream_output_space(out);
            to = space.bytes;
            continue;
        }
        to = write_selected(first + i, masks.selected, to);
    }
    stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
    return project_positions(first, backward, i, n, out);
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
