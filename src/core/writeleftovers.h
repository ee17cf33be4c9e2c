#pragma once

#include <QString>
#include <QStringList>

// What a write that was cut short (a kill, a crash, a power cut) leaves
// beside the file it was writing, and how it is cleared once its writer is
// gone. A file is replaced through a temporary file beside it
// ("<name>.XXXXXX", six letters) that is renamed over it; a settings write
// also holds the lock "<name>.lock" meanwhile and keeps the old file under
// ".<name>.previous-<pid>". What belongs to a process that still runs stays.
namespace VortanHelper {

// Who else may be writing the file while its leftovers are cleared.
enum class OtherWriters {
    // Any process at any time (an export to a folder the operator chose): a
    // temporary file is a leftover when no process has it open and it has
    // not changed for a few seconds (a writer closes it just before the
    // rename that ends the write).
    MayRun,
    // Only settings writes, which hold "<name>.lock" for as long as their
    // temporary file exists: the lock is taken for the check, and nothing is
    // cleared while another process holds it.
    HoldTheLock,
    // None: the caller keeps them out (this console holds the data folder's
    // lock and writes nothing yet).
    KeptOut,
};

// Removes what cut-short writes of the file at path left, of writers that
// are gone:
// - the lock "<name>.lock" when no process holds it (the lock is held on the
//   file while it exists) and the process named in it has ended, or none is
//   named (its writer ended between making the file and filling it in);
// - temporary files "<name>.XXXXXX" of this account that no process has open
//   (see OtherWriters for when else);
// - ".<name>.previous-<pid>" when process <pid> has ended (or the process
//   under that id started after the link was last touched).
// Returns the paths removed.
QStringList clearWriteLeftovers(const QString &path, OtherWriters others = OtherWriters::MayRun);

} // namespace VortanHelper
