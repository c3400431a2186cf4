// The copy the restore uses, the same on every system: what differs (how a
// file is opened, named and replaced) is behind InputFile and AtomicFile.
#include "Platform.h"

#include "File.h"

namespace platform {

int CopyFileA(const char *existingFileName, const char *newFileName, int failIfExists)
{
    if (!existingFileName || !newFileName || !*existingFileName || !*newFileName)
        return 0;
    InputFile from;
    if (from.Open(existingFileName) != OpenResult::Ok)
        return 0;
    switch (KindOf(newFileName)) {
    case PathKind::Other:
        return 0;
    case PathKind::Regular:
        // Copying a file onto itself would gain nothing and risk it.
        if (failIfExists || from.IsSameFile(newFileName))
            return 0;
        break;
    case PathKind::Missing:
        break;
    }
    // A file a server holds open is not replaced under it: its writes would be lost.
    if (InUse(newFileName))
        return 0;
    AtomicFile out(newFileName, from.Permissions(), Attributes::KeptFromTarget);
    out.RefuseIfTargetHeld();
    const bool ok = out.Ok() && out.CopyFrom(from) == AtomicFile::CopyResult::Done && !InUse(newFileName)
                    && out.Commit(failIfExists ? IfTargetExists::Fail : IfTargetExists::Replace);
    return ok ? 1 : 0;
}

} // namespace platform
