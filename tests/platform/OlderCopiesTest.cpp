// Which older copies of the drive's archive stay: the one rule every system
// follows, played over a history of backups the way DiskToFloppy applies it
// (room made before a copy is written, then the rule once the new copy is in
// use), and the names that are the library's.
#include "OlderCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::LocalMoment;
using platform::OlderCopy;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

LocalMoment At(const std::string &when)
{
    uint64_t sequence = 0;
    LocalMoment m;
    EXPECT_TRUE(platform::ParseOlderCopyName("000000 " + when + ".zst", &sequence, &m)) << when;
    return m;
}

struct Backup {
    std::string when;
    uint64_t size = 0; // 0: the row's size
};

// A medium, its user's own files, and the backups made onto it so far.
struct Medium {
    uint64_t total;
    uint64_t others;
    std::optional<std::pair<LocalMoment, uint64_t>> current; // NOLVZIP.ZST
    std::vector<OlderCopy> copies;
    uint64_t nextSequence = 1;

    uint64_t Free() const
    {
        uint64_t used = others + (current ? current->second : 0);
        for (const OlderCopy &c : copies)
            used += c.size;
        return total - std::min(total, used);
    }

    void Remove(const std::vector<uint64_t> &sequences)
    {
        std::erase_if(copies, [&](const OlderCopy &c) {
            return std::find(sequences.begin(), sequences.end(), c.sequence) != sequences.end();
        });
    }

    platform::MediumRoom Room() const { return {total, Free(), others}; }

    // Returns whether the backup went onto the medium.
    bool Back(const LocalMoment &when, uint64_t size)
    {
        Remove(platform::OlderCopiesToRemove(copies, std::nullopt, size, Room()));
        if (Free() < size) {
            // The full-medium rule: the copy in use goes without being kept.
            if (!current || Free() + current->second < size)
                return false;
            current.reset();
        }
        if (current)
            copies.push_back({nextSequence++, current->first, current->second});
        current = {when, size};
        Remove(platform::OlderCopiesToRemove(copies, when, size, Room()));
        return true;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const OlderCopy &c : copies) {
            std::string name = platform::OlderCopyName(c.sequence, c.made);
            names.push_back(name.substr(0, name.size() - 4));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<Backup> Daily(const char *fromDay, int count, const char *time = "20.00.00")
{
    std::vector<Backup> backups;
    const LocalMoment first = At(std::string(fromDay) + " " + time);
    for (int i = 0; i < count; ++i) {
        LocalMoment m = first;
        m.day += i;
        // Enough calendar for the rows: months of 30 and 31 days in late 2026.
        static const int length[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        while (m.day > length[m.month - 1]) {
            m.day -= length[m.month - 1];
            if (++m.month > 12) {
                m.month = 1;
                ++m.year;
            }
        }
        const std::string name = platform::OlderCopyName(0, m);
        backups.push_back({name.substr(7, name.size() - 11)});
    }
    return backups;
}

std::vector<Backup> Then(std::vector<Backup> a, const std::vector<Backup> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Weekly on five Wednesdays, then daily for fourteen days, up to Wednesday
// 2026-12-09: the newest of each of the six days before it, then of the four
// weeks before those (Mon 11-30 to Sun 12-06 by its days -7 to -9 only).
const std::vector<Backup> kFiveWeeksThenDaily = Then(
    {{"2026-10-28 20.00.00"}, {"2026-11-04 20.00.00"}, {"2026-11-11 20.00.00"}, {"2026-11-18 20.00.00"},
     {"2026-11-25 20.00.00"}},
    Daily("2026-11-26", 14));
const std::vector<std::string> kFiveWeeksThenDailyKept = {
    "000003 2026-11-11 20.00.00", "000004 2026-11-18 20.00.00", "000009 2026-11-29 20.00.00",
    "000012 2026-12-02 20.00.00", "000013 2026-12-03 20.00.00", "000014 2026-12-04 20.00.00",
    "000015 2026-12-05 20.00.00", "000016 2026-12-06 20.00.00", "000017 2026-12-07 20.00.00",
    "000018 2026-12-08 20.00.00"};

TEST(OlderCopies, DaysThenWeeksThenRoom)
{
    const struct {
        const char *name;
        uint64_t total, size, others;
        std::vector<Backup> backups;
        std::vector<std::string> kept;
        bool allWent = true;
    } cases[] = {
        {"FiveWeeksThenFourteenDays", 64 * MiB, 3 * MiB, 0, kFiveWeeksThenDaily, kFiveWeeksThenDailyKept},
        {"HalfTheMediumAtMostOldestGoFirst", 64 * MiB, 4 * MiB, 0, kFiveWeeksThenDaily,
         {"000009 2026-11-29 20.00.00", "000012 2026-12-02 20.00.00", "000013 2026-12-03 20.00.00",
          "000014 2026-12-04 20.00.00", "000015 2026-12-05 20.00.00", "000016 2026-12-06 20.00.00",
          "000017 2026-12-07 20.00.00", "000018 2026-12-08 20.00.00"}},
        {"UsersFilesCountAsUsed", 64 * MiB, 3 * MiB, 28 * MiB, kFiveWeeksThenDaily, {"000018 2026-12-08 20.00.00"}},
        {"UsersFilesFillingHalfLeaveNone", 64 * MiB, 3 * MiB, 33 * MiB, kFiveWeeksThenDaily, {}},
        {"TwoBackupsInOneMinute", 64 * MiB, MiB, 0,
         {{"2026-12-12 10.00.00"}, {"2026-12-12 10.00.40"}, {"2026-12-13 09.00.00"}},
         {"000002 2026-12-12 10.00.40"}},
        {"TwoInTheSameSecondTheSequenceTells", 64 * MiB, MiB, 0,
         {{"2026-12-12 10.00.00"}, {"2026-12-12 10.00.00"}, {"2026-12-13 09.00.00"}},
         {"000002 2026-12-12 10.00.00"}},
        {"TheNewestDaysOwnEarlierBackupGoes", 64 * MiB, MiB, 0,
         {{"2026-12-12 10.00.00"}, {"2026-12-13 10.00.00"}, {"2026-12-13 10.00.30"}},
         {"000001 2026-12-12 10.00.00"}},
        {"ADayWithMany", 64 * MiB, MiB, 0,
         {{"2026-12-12 08.00.00"}, {"2026-12-12 10.00.00"}, {"2026-12-12 12.00.00"}, {"2026-12-12 14.00.00"},
          {"2026-12-12 16.00.00"}, {"2026-12-13 09.00.00"}},
         {"000005 2026-12-12 16.00.00"}},
        {"WeeksWithoutAnyAreSkipped", 64 * MiB, MiB, 0,
         {{"2026-08-05 12.00.00"}, {"2026-09-02 12.00.00"}, {"2026-10-07 12.00.00"}, {"2026-11-04 12.00.00"},
          {"2026-11-25 12.00.00"}, {"2026-12-13 12.00.00"}},
         {"000002 2026-09-02 12.00.00", "000003 2026-10-07 12.00.00", "000004 2026-11-04 12.00.00",
          "000005 2026-11-25 12.00.00"}},
        {"SundayAndMondayAreDifferentWeeks", 64 * MiB, MiB, 0,
         {{"2026-11-29 12.00.00"}, {"2026-11-30 12.00.00"}, {"2026-12-13 12.00.00"}},
         {"000001 2026-11-29 12.00.00", "000002 2026-11-30 12.00.00"}},
        // Set back within a day (a summer time ending): the later in sequence is the newer.
        {"ClockSetBackWithinADay", 64 * MiB, MiB, 0,
         {{"2026-12-12 02.30.00"}, {"2026-12-12 02.10.00"}, {"2026-12-13 09.00.00"}},
         {"000002 2026-12-12 02.10.00"}},
        // Set back a day: the copy dated after the backup that followed it
        // stays, and takes its place by date once the dates pass it again.
        {"ClockSetBackADay", 64 * MiB, MiB, 0,
         {{"2026-12-11 20.00.00"}, {"2026-12-10 20.00.00"}, {"2026-12-13 20.00.00"}},
         {"000001 2026-12-11 20.00.00", "000002 2026-12-10 20.00.00"}},
        // Set back before every copy (a flat clock battery): the history stays...
        {"ClockSetBackBeforeEveryCopyKeepsThem", 64 * MiB, MiB, 0,
         {{"2026-12-10 20.00.00"}, {"2026-12-11 20.00.00"}, {"2026-01-01 00.00.00"}},
         {"000001 2026-12-10 20.00.00", "000002 2026-12-11 20.00.00"}},
        // ...until room is short, when the oldest in sequence goes first.
        {"ClockSetBackCopiesStillGiveWayToRoom", 7 * MiB, 2 * MiB, 0,
         {{"2026-12-10 20.00.00"}, {"2026-12-11 20.00.00"}, {"2026-01-01 00.00.00"}},
         {"000002 2026-12-11 20.00.00"}},
        // A floppy holds no copy beside the one in use and room for the next...
        {"FloppyKeepsNone", 1440 * KiB, 600 * KiB, 0, Daily("2026-12-07", 7), {}},
        // ...and where the new copy fits only in the old one's place, the old goes first.
        {"FloppyFullMediumRule", 1440 * KiB, 1000 * KiB, 0, Daily("2026-12-07", 3), {}},
        {"TooBigForTheMediumAtAll", 1440 * KiB, 1500 * KiB, 0, Daily("2026-12-07", 2), {}, false},
        // A bigger backup takes its room from the oldest copies, never from the copy in use.
        {"BiggerBackupTakesRoomFromTheOldest", 32 * MiB, 3 * MiB, 0,
         Then(Daily("2026-12-07", 6), {{"2026-12-13 20.00.00", 8 * MiB}}),
         {"000002 2026-12-08 20.00.00", "000003 2026-12-09 20.00.00", "000004 2026-12-10 20.00.00",
          "000005 2026-12-11 20.00.00", "000006 2026-12-12 20.00.00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Medium medium{c.total, c.others, std::nullopt, {}};
        bool allWent = true;
        for (const Backup &b : c.backups)
            allWent = medium.Back(At(b.when), b.size ? b.size : c.size) && allWent;
        EXPECT_EQ(allWent, c.allWent);
        EXPECT_EQ(medium.Names(), c.kept);
    }
}

// A medium as found, written by PCs whose clocks disagree: the sequence, not
// the date, tells which copy of a day or a week is the newest, and which goes
// first for room.
TEST(OlderCopies, TheSequenceOrdersWhateverTheDates)
{
    const struct {
        const char *name;
        std::vector<std::pair<uint64_t, const char *>> copies;
        uint64_t total;
        std::vector<uint64_t> removed;
    } cases[] = {
        {"OneDay", {{5, "2026-12-12 18.00.00"}, {6, "2026-12-12 09.00.00"}}, 64 * MiB, {5}},
        {"OneWeek", {{5, "2026-11-27 18.00.00"}, {6, "2026-11-24 09.00.00"}}, 64 * MiB, {5}},
        {"RoomTakesTheLowestSequenceFirst",
         {{7, "2026-12-08 18.00.00"}, {8, "2026-12-07 09.00.00"}, {9, "2026-12-12 09.00.00"}}, 5 * MiB, {7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OlderCopy> copies;
        for (const auto &[sequence, when] : c.copies)
            copies.push_back({sequence, At(when), MiB});
        const platform::MediumRoom room{c.total, c.total / 2, 0};
        EXPECT_EQ(platform::OlderCopiesToRemove(copies, At("2026-12-13 20.00.00"), MiB, room), c.removed);
    }
}

TEST(OlderCopies, OnlyNamesOfTheLibrarysShapeAreCopies)
{
    const struct {
        const char *name;
        bool copy;
        uint64_t sequence = 0;
        LocalMoment made = {};
    } cases[] = {
        {"000123 2026-12-13 18.05.12.zst", true, 123, {2026, 12, 13, 18, 5, 12}},
        {"1234567 2024-02-29 00.00.00.zst", true, 1234567, {2024, 2, 29, 0, 0, 0}},
        {"000001 2025-02-29 00.00.00.zst", false},  // no such day
        {"000001 2026-13-01 00.00.00.zst", false},
        {"000001 2026-12-13 24.00.00.zst", false},
        {"00001 2026-12-13 18.05.12.zst", false},   // five digits
        {"000123 2026-12-13 18.05.12.ZST", false},
        {"000123 2026-12-13 18.05.12.zst.txt", false},
        {"000123 2026-12-13 18:05:12.zst", false},
        {"000123  2026-12-13 18.05.12.zst", false},
        {"notes.txt", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t sequence = 0;
        LocalMoment made;
        ASSERT_EQ(platform::ParseOlderCopyName(c.name, &sequence, &made), c.copy);
        if (!c.copy)
            continue;
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(platform::OlderCopyName(sequence, made), c.name);
    }
}

} // namespace
