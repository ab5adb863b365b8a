// The restored text computed directly from its definition, without windows,
// rings or rewinds: what typo-restore must write for any three inputs.
#ifndef TYPOTRIP_RESTORE_ORACLE_H
#define TYPOTRIP_RESTORE_ORACLE_H

#include <string>
#include <string_view>
#include <vector>

// The effective log byte of every text byte: the backward-log entry, or for
// a '1' there the choice-log entry numbered by the '1's before it;
// LOG_MISSING where the entry it needs does not exist.
inline constexpr int LOG_MISSING = -1;
std::vector<int> effective_log(std::size_t text_size, std::string_view backward, std::string_view choice);

// Scans the text from the left: a digraph whose first byte has the effective
// log byte '1' becomes its character and the scan skips both bytes; any other
// byte is copied.
std::string restore_directly(std::string_view text, std::string_view backward, std::string_view choice);

#endif
