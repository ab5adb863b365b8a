// typo-restore's fast body over the vector form V (see
// typo_restore_fast.cpp), compiled once per form by each_form.h. Its
// entry: restore_body.

// The marks of the backward-log entries log[at..n), at most MARK_SPAN of
// them, without reading past log[n - 1].
std::uint64_t span_marks(const std::uint8_t* log, std::uint32_t at, std::uint32_t n) {
    const std::uint32_t count = n - at;
    if (count >= MARK_SPAN)
        return V::eq_mask64(V::load(log + at), LOG_ONE);
    if (n >= MARK_SPAN) // the last full span of the segment, less what was scanned already
        return V::eq_mask64(V::load(log + n - MARK_SPAN), LOG_ONE) >> (MARK_SPAN - count);
    return marks_bytewise(log + at, count);
}

// Restores text[0..n), whose backward-log entries are log[0..n); log is null
// where the backward log has ended, so no digraph beginning there is chosen.
void restore_segment(RestoreState& state, const std::uint8_t* text, const std::uint8_t* log, std::uint32_t n) {
    std::uint32_t copied = 0;    // text[0..copied) is dealt with
    std::uint32_t free_from = 0; // positions before it are a replaced digraph's second byte

    if (state.held != NO_BYTE) {
        const auto first = static_cast<std::uint8_t>(state.held);
        state.held = NO_BYTE;
        if (DIGRAPH_STARTS.second[first] == text[0]) {
            put_character_of_digraph(state.out, first);
            copied = free_from = 1;
        } else {
            stream_put_byte(state.out, first);
        }
    }

    if (log != nullptr) {
        for (std::uint32_t at = 0; at < n; at += MARK_SPAN) {
            for (std::uint64_t marks = span_marks(log, at, n); marks != 0; marks &= marks - 1) {
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(marks));
                // Every '1' takes its choice entry, whether or not it can matter.
                if (stream_get_byte(state.choice) != LOG_ONE || j < free_from)
                    continue;
                const std::uint16_t second = DIGRAPH_STARTS.second[text[j]];
                if (second == typo_pairs::NO_SECOND_BYTE)
                    continue;
                if (j + 1 == n) { // the second byte is not at hand yet
                    stream_put_run(state.out, text + copied, j - copied);
                    copied = n;
                    state.held = text[j];
                    continue;
                }
                if (text[j + 1] != second)
                    continue;
                stream_put_run(state.out, text + copied, j - copied);
                put_character_of_digraph(state.out, text[j]);
                copied = free_from = j + 2;
            }
        }
    }
    stream_put_run(state.out, text + copied, n - copied);
}

void restore_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    RestoreState state{stream_channel(context, CHANNEL_IN3), out, NO_BYTE};

    for (;;) {
        const StreamWindow t = stream_next_window(text);
        if (t.count == 0)
            break; // neither log is read once the text has ended
        const StreamWindow b = stream_next_window(backward);
        if (b.count == 0) {
            restore_segment(state, t.bytes, nullptr, t.count);
            continue;
        }
        const std::uint32_t n = std::min(t.count, b.count);
        stream_give_back(text, t.count - n);
        stream_give_back(backward, b.count - n);
        restore_segment(state, t.bytes, b.bytes, n);
    }

    if (state.held != NO_BYTE)
        stream_put_byte(out, state.held);
    stream_yield(context, YIELD_DONE);
}
