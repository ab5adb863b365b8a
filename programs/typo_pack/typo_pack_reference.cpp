// The step-by-step body. The rendering is made as typo-ascii's reference
// makes it: a lead byte, then E2 80, is held until the next byte says whether
// it begins a character. Every byte of the rendering is then put out with a
// flag, set on the first byte of a digraph that replaced a character; where
// the byte before it and this one form a digraph, that digraph's entry, the
// earlier byte's flag, goes to the choice log.
#include <cstdint>

#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "typo_pack/typo_pack.h"

namespace typo_pack {

namespace {

using typo_pairs::PAIR_LEAD_BYTE;
using typo_pairs::PAIR_SECOND_BYTE;

class Rendering {
public:
    Rendering(Channel* out, Channel* choice) : out_(out), choice_(choice) {}

    void put(std::uint8_t byte, bool typographic) {
        if (typo_pairs::is_digraph(previous_, byte))
            stream_put_byte(choice_, previous_typographic_ ? typo_pairs::LOG_ONE : typo_pairs::LOG_ZERO);
        stream_put_byte(out_, byte);
        previous_ = byte;
        previous_typographic_ = typographic;
    }

private:
    Channel* out_;
    Channel* choice_;
    std::uint8_t previous_ = 0; // begins no digraph
    bool previous_typographic_ = false;
};

enum Held : std::uint8_t { HELD_NOTHING, HELD_LEAD, HELD_LEAD_SECOND };

void put_held(Rendering& rendering, Held held) {
    if (held >= HELD_LEAD)
        rendering.put(PAIR_LEAD_BYTE, false);
    if (held >= HELD_LEAD_SECOND)
        rendering.put(PAIR_SECOND_BYTE, false);
}

} // namespace

void reference_body(StreamContext* context) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Rendering rendering(stream_channel(context, CHANNEL_OUT), stream_channel(context, CHANNEL_CHOICE));

    Held held = HELD_NOTHING;
    for (int next = stream_get_byte(in); next != STREAM_END; next = stream_get_byte(in)) {
        const auto byte = static_cast<std::uint8_t>(next);
        if (held == HELD_LEAD && byte == PAIR_SECOND_BYTE) {
            held = HELD_LEAD_SECOND;
            continue;
        }
        if (held == HELD_LEAD_SECOND) {
            if (const typo_pairs::TypoPair* pair = typo_pairs::pair_of_character(typo_pairs::pair_character(byte))) {
                rendering.put(pair->digraph[0], true);
                rendering.put(pair->digraph[1], false);
                held = HELD_NOTHING;
                continue;
            }
        }
        put_held(rendering, held);
        held = HELD_NOTHING;
        if (byte == PAIR_LEAD_BYTE)
            held = HELD_LEAD;
        else
            rendering.put(byte, false);
    }
    // A lead byte or E2 80 at the very end began no character.
    put_held(rendering, held);
    stream_yield(context, YIELD_DONE);
}

} // namespace typo_pack
