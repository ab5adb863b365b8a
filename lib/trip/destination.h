// The file a trip program writes, never left half-written.
//
// A regular file, or a name that does not exist yet, is written to an
// unnamed file in the same folder (O_TMPFILE) and linked into place when it
// is complete: synced, then one rename over the old file. Until then the old
// file stays whole, and whatever ends the program, the unnamed file goes with
// it. A symbolic link stays a link; its target gets the new bytes. A new file
// gets mode 0666 less the umask, a replaced one keeps its mode. Where the file
// system has no unnamed files, a named temporary file beside the destination
// takes its place, and every way out, SIGHUP, SIGINT and SIGTERM included,
// removes it.
//
// A device, pipe, terminal or socket, "-" and a name of an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) are written to directly.
#ifndef TYPOTRIP_DESTINATION_H
#define TYPOTRIP_DESTINATION_H

#include <cstdint>

// Prepares the destination `name`; returns STATUS_OK, or the status of
// the failure, reported (STATUS_OUTPUT: it cannot be created).
int destination_open(const char* name);

// The descriptor to write to, once opened.
int destination_fd();

// Whether the destination replaces a file in place (else it is written directly).
bool destination_replaces();

// Told after each write to the destination: a file that will be synced is
// sent to the disk as it grows, so that the sync at the end has little left.
void destination_wrote(std::uint64_t bytes);

// Puts the complete file in place; returns STATUS_OK, or
// STATUS_IO, reported, with the old file whole.
int destination_commit();

// Drops what was written (the old file stays whole); nothing when nothing is open.
void destination_discard();

#endif
