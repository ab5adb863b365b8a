// Kernel of the digraph mask tests: the mask and the count of the form V as
// functions, so that the tests hold every form to the pair table. Included
// once per form by each_form.h.

#include "pairs/digraph_mask_kernel.h"

Mask digraph_mask_of(const std::uint8_t* p) { return digraph_mask64(p); }
