// The step-by-step body: each byte of the rendering is looked at with the
// one after it; where the two form a digraph, the digraph takes the next
// choice entry, and a '1' replaces it, unless its first byte is the second
// byte of a digraph just replaced.
#include <cstdint>

#include "pairs/character_output.h"
#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "typo_unpack/typo_unpack.h"

namespace typo_unpack {

void reference_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* choice = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    bool taken = false; // the current byte is the second one of a replaced digraph
    for (int current = stream_get_byte(text); current != STREAM_END;) {
        const int next = stream_get_byte(text);
        const auto first = static_cast<std::uint8_t>(current);
        bool replaced = false;
        if (next != STREAM_END && typo_pairs::is_digraph(first, static_cast<std::uint8_t>(next))) {
            const bool chosen = stream_get_byte(choice) == typo_pairs::LOG_ONE;
            replaced = chosen && !taken;
        }
        if (replaced)
            typo_pairs::put_character_of_digraph(out, first);
        else if (!taken)
            stream_put_byte(out, first);
        taken = replaced;
        current = next;
    }
    stream_yield(context, YIELD_DONE);
}

} // namespace typo_unpack
