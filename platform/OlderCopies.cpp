/*
 * Names older copies of a backup, reads such names back, and chooses which copies to remove.
 * OlderCopyName writes a sequence and a local moment into a name that ParseOlderCopyName accepts
 * back, rejecting any other shape and any moment the calendar lacks. OlderCopiesToRemove orders
 * the copies newest first by sequence, keeps one copy per recent day and per earlier week by date,
 * then drops the oldest kept ones while the medium is crowded.
 */
#include "OlderCopies.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace platform {
namespace {

constexpr int kDays = 7;  // the newest backup's day and the 6 before it
constexpr int kWeeks = 4; // earlier weeks, each with its newest copy

// Days since 1970-01-01 on the proleptic Gregorian calendar.
int64_t DayNumber(const LocalMoment &m)
{
    // Counting years from March puts a leap day at the end of its year. For the epoch's own day: y
    // is 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 −
    // 719468 gives 0.
    const int64_t y = m.month <= 2 ? m.year - 1 : m.year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m.month + (m.month > 2 ? -3 : 9)) + 2) / 5 + m.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The Monday-to-Sunday week holding day `day`; 1970-01-01 was a Thursday.
int64_t WeekNumber(int64_t day)
{
    // Day 0 gives week 0 and day 4, the Monday after, week 1; for negative values the subtraction
    // makes the division round down, so days −3 to 3 share week 0.
    const int64_t fromMonday = day + 3;
    return fromMonday >= 0 ? fromMonday / 7 : (fromMonday - 6) / 7;
}

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` digits at `*at`.
bool Digits(const std::string &s, size_t *at, size_t count, uint64_t *value)
{
    if (*at + count > s.size())
        return false;
    *value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[*at + i];
        if (c < '0' || c > '9')
            return false;
        *value = *value * 10 + static_cast<uint64_t>(c - '0');
    }
    *at += count;
    return true;
}

bool Literal(const std::string &s, size_t *at, char c)
{
    if (*at >= s.size() || s[*at] != c)
        return false;
    ++*at;
    return true;
}

} // namespace

std::string OlderCopyName(uint64_t sequence, const LocalMoment &made)
{
    char text[80];
    // Sequence 42 gives "000042 " followed by the zero-padded date and time; a sequence past
    // 999999 simply takes more digits.
    std::snprintf(text, sizeof text, "%06llu %04d-%02d-%02d %02d.%02d.%02d.zst",
                  static_cast<unsigned long long>(sequence), made.year, made.month, made.day, made.hour,
                  made.minute, made.second);
    return text;
}

bool ParseOlderCopyName(const std::string &name, uint64_t *sequence, LocalMoment *made)
{
    // The sequence has at least 6 digits, more once it passes 999999.
    size_t digits = 0;
    // Counting the leading digits first lets the sequence have any width from 6 to 18, and 18
    // digits cannot overflow a uint64_t.
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    if (digits < 6 || digits > 18)
        return false;
    size_t at = 0;
    uint64_t seq = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(name, &at, digits, &seq) || !Literal(name, &at, ' ') || !Digits(name, &at, 4, &year)
        || !Literal(name, &at, '-') || !Digits(name, &at, 2, &month) || !Literal(name, &at, '-')
        || !Digits(name, &at, 2, &day) || !Literal(name, &at, ' ') || !Digits(name, &at, 2, &hour)
        || !Literal(name, &at, '.') || !Digits(name, &at, 2, &minute) || !Literal(name, &at, '.')
        || !Digits(name, &at, 2, &second) || name.compare(at, std::string::npos, ".zst") != 0)
        return false;
    if (month < 1 || month > 12 || day < 1 || static_cast<int>(day) > DaysInMonth(static_cast<int>(year), static_cast<int>(month))
        || hour > 23 || minute > 59 || second > 59)
        return false;
    *sequence = seq;
    *made = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
             static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)};
    return true;
}

std::vector<uint64_t> OlderCopiesToRemove(const std::vector<OlderCopy> &copies,
                                          const std::optional<LocalMoment> &newest, uint64_t keepFree,
                                          const MediumRoom &room)
{
    std::vector<OlderCopy> byAge = copies; // newest first
    // Sorting by sequence rather than by date keeps the order the copies were made in, whatever
    // their dates; index 0 is the newest.
    std::sort(byAge.begin(), byAge.end(), [](const OlderCopy &a, const OlderCopy &b) { return a.sequence > b.sequence; });
    std::vector<bool> kept(byAge.size(), true);

    if (newest) {
        const int64_t anchor = DayNumber(*newest);
        std::map<int64_t, bool> daysTaken;
        std::vector<int64_t> weeksTaken;
        for (size_t i = 0; i < byAge.size(); ++i) {
            const int64_t day = DayNumber(byAge[i].made);
            const int64_t back = anchor - day;
            // A copy dated after the newest backup was made before a clock
            // was set back: the dates cannot place it, and a history is not
            // thrown away for a clock's mistake, so only room removes it.
            bool keep = back < 0;
            // As the copies come newest first, the first one seen on each of the 6 days before the
            // newest's day is kept, and later ones on that day are not.
            if (back >= 1 && back < kDays) {
                keep = !daysTaken[back];
                daysTaken[back] = true;
            } else if (back >= kDays) {
                // Further back, the newest copy of each calendar week is kept, for at most 4
                // distinct weeks; copies from any further week are left for removal.
                const int64_t week = WeekNumber(day);
                if (std::find(weeksTaken.begin(), weeksTaken.end(), week) == weeksTaken.end()
                    && weeksTaken.size() < static_cast<size_t>(kWeeks)) {
                    weeksTaken.push_back(week);
                    keep = true;
                }
            }
            kept[i] = keep;
        }
    }

    // Copies not kept count as freed already, so the loop below starts from the room the date rule
    // leaves.
    uint64_t used = room.others;
    uint64_t free = room.free;
    for (size_t i = 0; i < byAge.size(); ++i) {
        if (kept[i])
            used += byAge[i].size;
        else
            free += byAge[i].size;
    }
    // Oldest first, while the copies crowd the medium.
    for (size_t i = byAge.size(); i-- > 0;) {
        if (!kept[i])
            continue;
        // With total 100, others 20, free 5, keepFree 10 and kept copies of 20, 15 and 10 from
        // newest, used starts at 65; dropping the 10 leaves 55, and dropping the 15 leaves 40 with
        // 30 free, which stops the loop.
        if (used <= room.total / 2 && free >= keepFree)
            break;
        kept[i] = false;
        used -= byAge[i].size;
        free += byAge[i].size;
    }

    std::vector<uint64_t> removed;
    // Walking from the end lists the removed sequences oldest first.
    for (size_t i = byAge.size(); i-- > 0;)
        if (!kept[i])
            removed.push_back(byAge[i].sequence);
    return removed;
}

} // namespace platform
