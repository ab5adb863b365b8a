// The list of a filter's bodies that the tests, the fuzz targets and the
// benchmark run: the step-by-step reference body first, then the fast body
// in each vector form this machine runs, narrowest first.
#ifndef TYPOTRIP_VECTORS_BODY_LIST_H
#define TYPOTRIP_VECTORS_BODY_LIST_H

#include <cstddef>
#include <span>

#include "runtime/stream.h"
#include "vectors/vectors.h"

namespace vectors {

struct NamedBody {
    const char* name; // "reference", or the form's name
    StreamBody body;
};

// The list of a reference body and a table of fast bodies. It is made at the
// first call, when the processor can be asked; no allocation, and, being
// constant-initialized, no guard.
class BodyList {
public:
    constexpr BodyList(StreamBody reference, const FormTable<StreamBody>& forms) : reference_(reference), forms_(forms) {}

    std::span<const NamedBody> bodies() {
        if (count_ == 0) {
            listed_[count_++] = {"reference", reference_};
            for (const FormEntry<StreamBody>& entry : forms_)
                if (form_runs(entry.form))
                    listed_[count_++] = {form_name(entry.form), entry.value};
        }
        return {listed_, count_};
    }

private:
    StreamBody reference_;
    FormTable<StreamBody> forms_;
    NamedBody listed_[1 + BUILT_FORM_COUNT]{};
    std::size_t count_ = 0;
};

// The list of one filter: its bodies() is this.
template <StreamBody reference, const FormTable<StreamBody>& forms>
std::span<const NamedBody> body_list() {
    static constinit BodyList list(reference, forms);
    return list.bodies();
}

// The fast bodies of a list: all but the reference.
inline std::span<const NamedBody> fast_bodies(std::span<const NamedBody> bodies) { return bodies.subspan(1); }

} // namespace vectors

#endif
