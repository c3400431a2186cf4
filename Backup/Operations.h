// What the archive library's parts share: the four operations behind the
// entry points, and the steps every one of them takes on its input and output.
#pragma once

#include "Backup.h"

#include "File.h"
#include "Results.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace backup {

// How an archive is cut and worked on; tests make frames small.
struct Tuning {
    uint64_t frameSize = 8 << 20;
    int workers = 0; // 0: one per core, up to the cap
    // Zip's wait before reading a source again that changed while it was
    // read; each later wait is three times longer.
    std::chrono::milliseconds retryPause{100};
};
int Workers(const Tuning &tuning);

BackupResult ZipImpl(const char *file, const char *archive, const Tuning &tuning = {});
BackupResult UnZipImpl(const char *archive, const char *target, const Tuning &tuning = {});
BackupResult DiskToFloppyImpl(const char *file, const char *drive);
BackupResult FloppyToDiskImpl(const char *file, const char *drive);

constexpr size_t kChunk = 1 << 20;

bool Empty(const char *path);
BackupResult OpenInput(platform::InputFile &in, const std::string &path,
                       platform::Links links = platform::Links::Follow,
                       platform::Writers writers = platform::Writers::Allowed);
// Refuses an output that is the input itself, and an existing output that
// is not a regular file: replacing it would remove a device or a folder's
// meaning, never what the caller wants.
BackupResult CheckOutput(const std::string &input, const platform::InputFile &in, const std::string &output);
BackupResult Reserve(platform::AtomicFile &out, uint64_t size);
BackupResult Finish(platform::AtomicFile &out);
// Whether the output's new file was made.
BackupResult Created(const platform::AtomicFile &out);

} // namespace backup
