// What the archive library's tests share on every system: file contents for
// round trips, damages to archives, and the drive pointed at a temp folder.
#pragma once

#include "BackupTestSupport.h"

#include <functional>
#include <ostream>
#include <vector>

namespace backup_test {

struct Content {
    const char *name;
    std::function<Bytes()> make;
};

// Sizes around zstd's 128 KiB block, the library's 1 MiB read chunk and
// its 4 MiB job, where an off-by-one in the streaming loops would show.
inline const std::vector<Content> kContents = {
    {"Empty", [] { return Bytes(); }},
    {"OneByte", [] { return Bytes("x"); }},
    {"BlockMinusOne", [] { return DatabaseLike((128 << 10) - 1); }},
    {"OneBlock", [] { return DatabaseLike(128 << 10); }},
    {"BlockPlusOne", [] { return DatabaseLike((128 << 10) + 1); }},
    {"TwoBlocksOfZeros", [] { return Bytes(256 << 10, '\0'); }},
    {"OneChunk", [] { return DatabaseLike(1 << 20); }},
    {"JobPlusOne", [] { return DatabaseLike((4 << 20) + 1); }},
    {"Incompressible", [] { return RandomBytes(3 << 20); }},
    {"DatabaseLike", [] { return DatabaseLike(9 << 20); }},
};

inline void PrintTo(const Content &c, std::ostream *os) { *os << c.name; }

// Damages done to a good archive; each must make UnZip fail.
struct Damage {
    const char *name;
    std::function<Bytes(const Bytes &)> apply;
};

inline Bytes Flip(Bytes b, size_t at)
{
    b[at] = static_cast<char>(b[at] ^ 0x5A);
    return b;
}

inline const std::vector<Damage> kDamage = {
    {"EmptyFile", [](const Bytes &) { return Bytes(); }},
    {"MagicOnly", [](const Bytes &a) { return a.substr(0, 4); }},
    {"CutInHeader", [](const Bytes &a) { return a.substr(0, 7); }},
    {"CutInData", [](const Bytes &a) { return a.substr(0, a.size() / 2); }},
    {"CutInChecksum", [](const Bytes &a) { return a.substr(0, a.size() - 2); }},
    {"ChecksumMissing", [](const Bytes &a) { return a.substr(0, a.size() - 4); }},
    {"FlippedMagic", [](const Bytes &a) { return Flip(a, 0); }},
    {"FlippedHeader", [](const Bytes &a) { return Flip(a, 4); }},
    {"FlippedData", [](const Bytes &a) { return Flip(a, a.size() / 2); }},
    {"FlippedChecksum", [](const Bytes &a) { return Flip(a, a.size() - 1); }},
    {"GarbageAfterFrame", [](const Bytes &a) { return a + "trailing"; }},
    {"RandomBytes", [](const Bytes &) { return RandomBytes(5000, 7); }},
    {"PlainText", [](const Bytes &) { return Bytes("this is not an archive\n"); }},
};

inline void PrintTo(const Damage &c, std::ostream *os) { *os << c.name; }

// Drive A: is `medium` through BACKUP_DRIVE_A; `local` is the program's side.
struct Drive {
    TempFolder local;
    TempFolder medium;
    ScopedEnv env{"BACKUP_DRIVE_A", medium.Path().c_str()};
};

} // namespace backup_test
