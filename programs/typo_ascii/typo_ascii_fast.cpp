// The ASCII rendering over whole windows: the pass scans each window for lead
// bytes and the plain runs between them are copied into the output window in
// bulk. It writes the same bytes, in the same full output windows, as the
// step-by-step reference_body.
#include "pairs/rendering_pass.h"
#include "typo_ascii/typo_ascii.h"

namespace typo_ascii {

using typo_pairs::RenderingWriter;

#define TYPOTRIP_VECTOR_KERNEL "pairs/rendering_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(render_body<RenderingWriter>);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

} // namespace typo_ascii
