// Which older copies of the drive's archive stay on the medium: one rule for
// every system, a function of the copies' names, sizes and the medium's room.
// A system only reads the medium and does what the rule says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A moment on the local calendar and clock, as a copy's name shows it.
struct LocalMoment {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const LocalMoment &) const = default;
};

// "<6-digit sequence> <yyyy-mm-dd hh.mm.ss>.zst", e.g. "000123 2026-12-13 18.05.12.zst".
std::string OlderCopyName(uint64_t sequence, const LocalMoment &made);
// Whether `name` is exactly of that shape, with a date that exists; only
// such names are the library's, anything else in their folder the user's.
bool ParseOlderCopyName(const std::string &name, uint64_t *sequence, LocalMoment *made);

struct OlderCopy {
    uint64_t sequence = 0; // decides which is newer, whatever the dates say
    LocalMoment made;
    uint64_t size = 0; // the room it takes on the medium
};

struct MediumRoom {
    uint64_t total = 0;  // the medium's whole size
    uint64_t free = 0;   // free now, with every copy in place
    uint64_t others = 0; // the user's own files among the copies: never removed, counted as used
};

// The older copies that go, oldest first, by their sequence. With `newest`
// (the moment of the copy in use) the dates decide first: counting local
// calendar days back from that moment's day, the newest copy of each of the
// 6 days before it, then the newest of each of the 4 most recent earlier
// weeks (Monday to Sunday) holding one, stay; within a day or a week the
// sequence tells which is newest. Other copies of that day go; a copy dated
// after it (a clock set back since) stays, as far as room allows. Then room
// decides, for every call: while the copies and `others` take more than half
// of the medium, or less than `keepFree` would be free, the oldest goes.
std::vector<uint64_t> OlderCopiesToRemove(const std::vector<OlderCopy> &copies,
                                          const std::optional<LocalMoment> &newest, uint64_t keepFree,
                                          const MediumRoom &room);

} // namespace platform
