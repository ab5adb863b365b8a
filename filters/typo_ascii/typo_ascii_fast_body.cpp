// The ASCII rendering over whole windows: the pass scans each window for lead
// bytes and the plain runs between them are copied into the output window in
// bulk. It writes the same bytes, in the same full output windows, as the
// step-by-step reference_body.
#include "rendering_pass.h"
#include "typo_ascii.h"

namespace typo_ascii {

using typo_pairs::RenderingWriter;
using typo_pairs::render_body;
using typo_pairs::RenderVectors;

void filter_body(StreamContext* context) { render_body<RenderingWriter, RenderVectors::widest>(context); }
void sse2_body(StreamContext* context) { render_body<RenderingWriter, RenderVectors::sse2>(context); }
void portable_body(StreamContext* context) { render_body<RenderingWriter, RenderVectors::none>(context); }

} // namespace typo_ascii
