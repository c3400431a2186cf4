// The archive library: one file compressed into a single zstd stream, and the
// copy of that archive kept on a removable drive.
//
// Every output goes through platform::AtomicFile, so a failure at any point
// leaves what stood at the output path as it was, and a crash leaves nothing
// that blocks the next call.
#include "Backup.h"

#include "Operations.h"

namespace {

using namespace backup;

// Nothing may escape into a caller that is not C++.
template <typename F>
int32_t Guarded(F body) noexcept
{
    try {
        return body();
    } catch (...) {
        return BACKUP_INTERNAL_ERROR;
    }
}

} // namespace

extern "C" {

int32_t Zip(const char *file, const char *archive)
{
    return Guarded([&] { return ZipImpl(file, archive); });
}

int32_t UnZip(const char *archive, const char *target)
{
    return Guarded([&] { return UnZipImpl(archive, target); });
}

int32_t DiskToFloppy(const char *file, const char *drive)
{
    return Guarded([&] { return DiskToFloppyImpl(file, drive); });
}

int32_t FloppyToDisk(const char *file, const char *drive)
{
    return Guarded([&] { return FloppyToDiskImpl(file, drive); });
}
}
