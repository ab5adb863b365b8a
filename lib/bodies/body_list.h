// A program's bodies. Every program on the runtime has three in its namespace:
//
//   filter_body      its fast body, in the widest vector form the processor runs
//   reference_body   its step-by-step body, the definition that filter_body is
//                    held to byte for byte
//   bodies()         every body, for the tests, the fuzz targets and the
//                    benchmark: reference_body first, then the fast body in each
//                    vector form this machine runs, narrowest first, named by
//                    the form
//
// The program's header declares them with TYPOTRIP_DECLARE_BODIES(), after
// saying what they read and write and how each goes about it; the file of its
// fast body defines filter_body and bodies() with TYPOTRIP_DEFINE_BODIES, from
// the form table of its fast body's kernel (TYPOTRIP_FORM_TABLE, each_form.h).
// The file of its reference body defines reference_body.
#ifndef TYPOTRIP_BODIES_BODY_LIST_H
#define TYPOTRIP_BODIES_BODY_LIST_H

#include <cstddef>
#include <span>

#include "runtime/stream.h"
#include "vectors/vectors.h"

namespace body_lists {

struct NamedBody {
    const char* name; // "reference", or the form's name
    StreamBody body;
};

// The list of a reference body and a table of fast bodies. It is made at the
// first call, when the processor can be asked; no allocation, and, being
// constant-initialized, no guard.
class BodyList {
public:
    constexpr BodyList(StreamBody reference, const vectors::FormTable<StreamBody>& forms)
        : reference_(reference), forms_(forms) {}

    std::span<const NamedBody> bodies() {
        if (count_ == 0) {
            listed_[count_++] = {"reference", reference_};
            for (const vectors::FormEntry<StreamBody>& entry : forms_)
                if (vectors::form_runs(entry.form))
                    listed_[count_++] = {vectors::form_name(entry.form), entry.value};
        }
        return {listed_, count_};
    }

private:
    StreamBody reference_;
    vectors::FormTable<StreamBody> forms_;
    NamedBody listed_[1 + vectors::BUILT_FORM_COUNT]{};
    std::size_t count_ = 0;
};

// The list of one filter: its bodies() is this.
template <StreamBody reference, const vectors::FormTable<StreamBody>& forms>
std::span<const NamedBody> body_list() {
    static constinit BodyList list(reference, forms);
    return list.bodies();
}

// The fast bodies of a list: all but the reference.
inline std::span<const NamedBody> fast_bodies(std::span<const NamedBody> bodies) { return bodies.subspan(1); }

} // namespace body_lists

#define TYPOTRIP_DECLARE_BODIES()                                                                                      \
    void filter_body(StreamContext* context);                                                                          \
    void reference_body(StreamContext* context);                                                                       \
    std::span<const ::body_lists::NamedBody> bodies()

#define TYPOTRIP_DEFINE_BODIES(forms)                                                                                  \
    void filter_body(StreamContext* context) { ::vectors::widest(forms)(context); }                                    \
    std::span<const ::body_lists::NamedBody> bodies() { return ::body_lists::body_list<reference_body, forms>(); }

// The body a program runs: filter_body, or with TYPOTRIP_REFERENCE_BODIES
// reference_body, to measure the one against the other.
#ifdef TYPOTRIP_REFERENCE_BODIES
#define FILTER_BODY_OF(program) program::reference_body
#else
#define FILTER_BODY_OF(program) program::filter_body
#endif

#endif
