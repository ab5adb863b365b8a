// The file a trip program writes, never left half-written.
//
// A regular file, or a name that does not exist yet, is written to an
// unnamed file in the same folder (O_TMPFILE) and linked into place when it
// is complete: synced, then one rename over the old file. Until then the old
// file stays whole, and whatever ends the program, the unnamed file goes with
// it. A symbolic link stays a link; its target gets the new bytes. A new file
// gets mode 0666 less the umask. A replaced file is a new file (hard links to
// the old one keep the old contents) that keeps the old one's owner and group
// as far as the process may give them, then its mode, special bits included.
// An append-only or immutable file, or one in an append-only folder, cannot
// be renamed over and is refused up front. Where the file system has no
// unnamed files, a named temporary file beside the destination takes its
// place, and every way out but SIGKILL (SIGHUP, SIGINT and SIGTERM
// included) removes it.
//
// Linux has no call that links an unnamed file over an existing name: a
// replaced file is linked under a passing name, ".NAME.PID.N" beside it
// (PID the program's, N a small number), and renamed over the old one. A
// SIGKILL (or a crash of the system) between the two leaves that name, a
// complete copy of the new file; so does SIGKILL at any time with a named
// temporary file, then with what was written so far. SIGHUP, SIGINT and
// SIGTERM wait from the sync to the end of the commit, and then end the
// program, with the file in place.
//
// A device, pipe, terminal or socket, "-" and a name of an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) are written to directly.
//
// Once the new file has its name, the rename is put on the disk with a sync
// of the folder (where the folder may be written but not listed, and so
// cannot be opened to be synced, with a sync of its file system). When that
// sync fails, the new file is in place and whole, but the rename may not
// survive a crash of the system: that is a failure, STATUS_IO, reported as
// "NAME: in place, but its folder could not be synced: REASON", the one
// STATUS_IO after which the old file is gone.
//
// The destination reports its failures and uses nothing of the trip driver;
// the driver and the programs write into the output record it gives.
#ifndef TYPOTRIP_DESTINATION_H
#define TYPOTRIP_DESTINATION_H

#include <cstdint>

#include "trip/io.h"

// Refuses, before anything is read, a destination written directly ("-",
// /dev/stdout, /dev/fd/N) that is the same open regular file as the input
// `input_fd`: the program would read what it writes. Returns STATUS_OK, or
// STATUS_OUTPUT, reported as "LABEL: input file is output file".
int destination_refuse_input(const char* name, int input_fd, const char* input_label);

// Prepares the destination `name`; returns STATUS_OK, or the status of
// the failure, reported (STATUS_OUTPUT: it cannot be created).
int destination_open(const char* name);

// Where to write, once opened: the descriptor, its label, and
// destination_wrote to be told after each write.
TripOutput destination_output();

// Whether the destination replaces a file in place (else it is written directly).
bool destination_replaces();

// Told after each write to the destination: a file that will be synced is
// sent to the disk as it grows, so that the sync at the end has little left.
void destination_wrote(std::uint64_t bytes);

// Puts the complete file in place; returns STATUS_OK, or STATUS_IO,
// reported, with the old file whole (but for a failed sync of the folder,
// above).
int destination_commit();

// Drops what was written (the old file stays whole); nothing when nothing is open.
void destination_discard();

#endif
