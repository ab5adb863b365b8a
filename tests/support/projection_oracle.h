// What log-project computes, stated as the loop that reads both logs in lock
// step: where the backward log has '1' the first log's entry is kept; a '1'
// of the first log against a '0' is a mismatch, which ends the run; the run
// also ends with the shorter log.
#ifndef TYPOTRIP_PROJECTION_ORACLE_H
#define TYPOTRIP_PROJECTION_ORACLE_H

#include <string>
#include <string_view>

struct Projection {
    std::string choice;
    bool mismatch = false;
};

inline Projection project_directly(std::string_view first, std::string_view backward) {
    Projection projection;
    for (std::size_t i = 0; i < first.size() && i < backward.size(); ++i) {
        if (backward[i] == '1') {
            projection.choice += first[i];
        } else if (backward[i] == '0' && first[i] == '1') {
            projection.mismatch = true;
            break;
        }
    }
    return projection;
}

#endif
