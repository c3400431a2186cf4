#include "Results.h"

namespace backup {

using platform::Cause;

BackupResult ResultOf(Step step, const platform::Failure &why)
{
    // A failure inside the system (no memory, an I/O error) is told as the
    // step it stopped, as the entry points' contract has always said: the
    // caller's message names the file that was being read or written.
    switch (step) {
    case Step::OpenSource:
    case Step::ReadSource:
        return BACKUP_SOURCE_UNREADABLE;
    case Step::SourceHeld:
        return BACKUP_SOURCE_LOCKED;
    case Step::ReserveOutput: // a full medium, known before a byte is written
    case Step::WriteOnMedium: // the drive's copy can then take the old one's place
        return why.cause == Cause::NoRoom ? BACKUP_NO_ROOM : BACKUP_WRITE_FAILED;
    case Step::OpenOutput:
    // A full medium met while writing any other output is told as a failed
    // write: nothing there can give way.
    case Step::WriteOutput:
    case Step::ReadBack:
    case Step::CommitOutput:
    case Step::RemoveFromMedium:
        break;
    }
    return BACKUP_WRITE_FAILED;
}

} // namespace backup
