// What a cleaner concludes from a leftover temporary's lock and its writer's
// mark, and the marks' shapes, which leftovers on media keep.
#include "WriterMarks.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace platform::posix;

namespace {

const Mark kHere{"0badf00d", 4321, 777, "feedbeef", 4026531836ull};

// Same machine, same boot, same namespace; another pid.
Mark Sibling()
{
    Mark m = kHere;
    m.pid = 99;
    m.start = 555;
    return m;
}

TEST(WriterMarks, WhetherTheWriterIsGone)
{
    Mark sibling = Sibling();
    Mark otherNamespace = Sibling();
    otherNamespace.pidNamespace = 4026532174ull;
    Mark earlierBoot = Sibling();
    earlierBoot.boot = "12345678";
    Mark otherMachine = Sibling();
    otherMachine.machine = "0a0b0c0d";
    Mark older = Sibling(); // the shape that names only the boot
    older.machine.clear();
    older.pidNamespace = 0;
    Mark olderEarlierBoot = older;
    olderEarlierBoot.boot = "12345678";

    const struct {
        const char *name;
        Lock lock;
        bool network;
        const Mark *mark;
        Process writer;
        bool gone;
    } cases[] = {
        // A lock held is a writer at work, wherever, whatever the name.
        {"held, local", Lock::Held, false, &sibling, Process::Gone, false},
        {"held, network", Lock::Held, true, nullptr, Process::Unknown, false},
        // On a file system of this machine a lock taken proves it gone.
        {"taken, local, a living mark", Lock::Taken, false, &sibling, Process::Runs, true},
        {"taken, local, another namespace", Lock::Taken, false, &otherNamespace, Process::Runs, true},
        {"taken, local, unmarked", Lock::Taken, false, nullptr, Process::Unknown, true},
        // Elsewhere the mark decides: this machine and namespace.
        {"taken, network, running", Lock::Taken, true, &sibling, Process::Runs, false},
        {"taken, network, ended", Lock::Taken, true, &sibling, Process::Gone, true},
        {"refused, local, running", Lock::Refused, false, &sibling, Process::Runs, false},
        {"refused, local, ended", Lock::Refused, false, &sibling, Process::Gone, true},
        {"refused, local, cannot tell", Lock::Refused, false, &sibling, Process::Unknown, false},
        // An earlier boot of this machine.
        {"refused, local, earlier boot", Lock::Refused, false, &earlierBoot, Process::Runs, true},
        {"taken, network, earlier boot", Lock::Taken, true, &earlierBoot, Process::Runs, true},
        // This boot, another PID namespace: its pid means nothing here.
        {"refused, local, another namespace, pid gone here", Lock::Refused, false, &otherNamespace, Process::Gone,
         false},
        {"taken, network, another namespace, pid gone here", Lock::Taken, true, &otherNamespace, Process::Gone, false},
        // Another machine: one PC writes a stick at a time, but a shared
        // file system is written by several at once.
        {"refused, local, another machine", Lock::Refused, false, &otherMachine, Process::Runs, true},
        {"refused, network, another machine", Lock::Refused, true, &otherMachine, Process::Gone, false},
        {"taken, network, another machine", Lock::Taken, true, &otherMachine, Process::Gone, false},
        // Unmarked: only a writer that had its lock goes on without a mark.
        {"refused, unmarked", Lock::Refused, false, nullptr, Process::Unknown, true},
        {"taken, network, unmarked", Lock::Taken, true, nullptr, Process::Unknown, true},
        // The older shape is decided by its boot and pid.
        {"older shape, running", Lock::Refused, true, &older, Process::Runs, false},
        {"older shape, ended", Lock::Refused, true, &older, Process::Gone, true},
        {"older shape, earlier boot", Lock::Refused, true, &olderEarlierBoot, Process::Runs, true},
    };
    for (const auto &c : cases) {
        Leftover leftover;
        leftover.lock = c.lock;
        leftover.network = c.network;
        leftover.mark = c.mark;
        leftover.writer = c.writer;
        EXPECT_EQ(WriterGone(leftover, kHere), c.gone) << c.name;
    }
    // A cleaner that cannot tell its own boot tells nothing from a mark.
    Leftover leftover;
    leftover.mark = &earlierBoot;
    EXPECT_FALSE(WriterGone(leftover, Mark{}));
}

TEST(WriterMarks, Shapes)
{
    EXPECT_EQ(FormatMark(kHere), ".0badf00d.4321.777.feedbeef.4026531836");
    const struct {
        const char *text;
        bool read;
        Mark mark;
    } cases[] = {
        {".0badf00d.4321.777.feedbeef.4026531836", true, kHere},
        {".0badf00d.12.34", true, {"0badf00d", 12, 34, "", 0}},
        {"", false, {}},
        {"0badf00d.12.34", false, {}},
        {".0badf00d.12", false, {}},
        {".0badf00d.12.34.feedbeef", false, {}},
        {".0badf00d.12.34.feedbeef.5.6", false, {}},
        {".0BADF00D.12.34", false, {}},
        {".0badf00.12.34", false, {}},
        {".0badf00d.12.3x", false, {}},
        {".0badf00d.12.34.feedbee.5", false, {}},
        {".0badf00d.12.34.feedbeef.", false, {}},
        {".0badf00d..34", false, {}},
        {".0badf00d.12.34.next", false, {}},
    };
    for (const auto &c : cases) {
        Mark mark;
        ASSERT_EQ(ParseMark(c.text, &mark), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(std::make_tuple(mark.boot, mark.pid, mark.start, mark.machine, mark.pidNamespace),
                      std::make_tuple(c.mark.boot, c.mark.pid, c.mark.start, c.mark.machine, c.mark.pidNamespace))
                << c.text;
        }
    }
    // The machine's name is pinned: marks already on media carry it.
    EXPECT_EQ(MachineMarkOf("3d1219c7c4c5404aaa1f6d2a48adfda4"), "afd893de");
}

} // namespace
