// What a caller is told when a step on a file fails: chosen here, from the
// step and the cause the platform layer carried up, and nowhere else.
#pragma once

#include "Backup.h"

#include "Failure.h"

namespace backup {

// What failed.
enum class Step {
    OpenSource,       // opening what is read: the file, the archive, the drive's copy
    SourceHeld,       // another program writes the source, or holds the target open
    ReadSource,
    OpenOutput,       // making the output's new file beside its target
    ReserveOutput,    // setting its room aside before it is written
    WriteOutput,
    WriteOnMedium,    // writing the drive's copy, where a full medium has a way out
    ReadBack,         // reading what was written back from its medium
    CommitOutput,     // putting the output in its target's place
    RemoveFromMedium, // removing the drive's old copy to make room for the new one
};

BackupResult ResultOf(Step step, const platform::Failure &why);

} // namespace backup
