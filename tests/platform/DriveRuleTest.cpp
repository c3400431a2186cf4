// Which medium drive A: (or another letter) is, from what a system says it
// has: the one rule every system follows, over the cases a system can show
// and those only a real machine has (a drive with no medium, a bus type).
#include "DriveRule.h"

#include <gtest/gtest.h>

namespace {

using platform::DriveChoice;
using platform::DriveFacts;
using platform::DriveMedium;
using platform::DriveUse;
using Why = DriveChoice::Why;
using Kind = DriveMedium::Kind;
using Bus = DriveMedium::Bus;

// Builds a medium that holds something, with its identity set to its folder, so two media count as
// one only when SameAs gives them one identity. A slot with nothing in it needs Empty.
DriveMedium Medium(const char *folder, Kind kind, Bus bus = Bus::Unknown)
{
    DriveMedium m;
    m.folder = folder;
    m.identity = folder;
    m.kind = kind;
    m.bus = bus;
    m.hasMedium = true;
    return m;
}

DriveMedium Stick(const char *folder)
{
    return Medium(folder, Kind::Removable, Bus::Usb);
}

// Empty, ReadOnly, System and SameAs each take the medium by value and return a changed copy, so
// they nest, as in System(Medium("C:\\", ...)).
DriveMedium Empty(DriveMedium m)
{
    m.hasMedium = false;
    return m;
}

DriveMedium ReadOnly(DriveMedium m)
{
    m.readOnly = true;
    return m;
}

DriveMedium System(DriveMedium m)
{
    m.systemDisk = true;
    return m;
}

DriveMedium SameAs(DriveMedium m, const char *identity)
{
    m.identity = identity;
    return m;
}

// DriveFacts is given positionally: the variable's folder first, the drive's own medium second,
// then every medium listed. Media leaves the first two unset.
DriveFacts Media(std::vector<DriveMedium> media)
{
    return DriveFacts{std::nullopt, std::nullopt, std::move(media)};
}

// The cases pass the own drive both here and in the list, as a system would list it among its
// media. An empty own drive then leaves A: free to take the one stick.
DriveFacts Own(DriveMedium own, std::vector<DriveMedium> media = {})
{
    return DriveFacts{std::nullopt, std::move(own), std::move(media)};
}

DriveFacts Variable(DriveMedium variable, std::vector<DriveMedium> media = {})
{
    return DriveFacts{std::move(variable), std::nullopt, std::move(media)};
}

// With folder null, ChooseDrive is expected to give no folder, and `why` alone says which refusal
// it was.
struct Expect {
    const char *folder; // null: no folder
    Why why;
};

// Every case runs for reading and for writing. The two differ only where the chosen medium is
// read-only: for example, VariableOnReadOnlyMedium reads "/cd/" but refuses to write with
// Why::ReadOnly.
TEST(DriveRule, ExactlyOneCandidateNeverAGuessNeverTheSystemDisk)
{
    const DriveMedium stick = Stick("E:\\");
    const DriveMedium floppy = Medium("A:\\", Kind::Removable);
    // This disk reports fixed media on USB, so it counts as a second candidate beside the stick
    // (UsbDiskBesideStickIsSeveral). A fixed disk on an unknown or other bus does not count.
    const DriveMedium usbDisk = Medium("F:\\", Kind::Fixed, Bus::Usb);
    // Marked as the system disk, so it is left out even where it is the only medium or the own
    // drive.
    const DriveMedium system = System(Medium("C:\\", Kind::Fixed, Bus::Other));
    const struct {
        const char *name;
        char letter;
        DriveFacts facts;
        Expect read, write;
    } cases[] = {
        {"VariableWinsOverEverything", 'A', Variable(Medium("/backup/", Kind::Other), {stick}),
         {"/backup/", Why::Variable}, {"/backup/", Why::Variable}},
        {"VariableNotAFolderIsNoFallBack", 'A', Variable(Empty(Medium("/nowhere/", Kind::Other)), {stick}),
         {nullptr, Why::NotAFolder}, {nullptr, Why::NotAFolder}},
        {"VariableOnReadOnlyMedium", 'A', Variable(ReadOnly(Medium("/cd/", Kind::Other))),
         {"/cd/", Why::Variable}, {nullptr, Why::ReadOnly}},
        {"OwnDriveBesideStick", 'A', Own(floppy, {floppy, stick}), {"A:\\", Why::OwnDrive}, {"A:\\", Why::OwnDrive}},
        {"OwnDriveWithNoMediumGivesTheStick", 'A', Own(Empty(floppy), {Empty(floppy), stick}),
         {"E:\\", Why::OneMedium}, {"E:\\", Why::OneMedium}},
        {"OwnDriveWithNoMediumAlone", 'A', Own(Empty(floppy), {Empty(floppy), system}),
         {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        {"ReadOnlyOwnDriveIsNotPassedOverForTheStick", 'A', Own(ReadOnly(floppy), {ReadOnly(floppy), stick}),
         {"A:\\", Why::OwnDrive}, {nullptr, Why::ReadOnly}},
        {"OwnDriveOptical", 'A', Own(Medium("A:\\", Kind::Optical), {Medium("A:\\", Kind::Optical), stick}),
         {"E:\\", Why::OneMedium}, {"E:\\", Why::OneMedium}},
        {"OwnDriveOnTheSystemDisk", 'A', Own(System(floppy)), {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        {"OneStick", 'A', Media({system, stick}), {"E:\\", Why::OneMedium}, {"E:\\", Why::OneMedium}},
        {"StickReportingFixedMediaOnUsb", 'A', Media({system, Medium("G:\\", Kind::Fixed, Bus::Usb)}),
         {"G:\\", Why::OneMedium}, {"G:\\", Why::OneMedium}},
        {"SdCardReportingFixedMedia", 'A', Media({system, Medium("H:\\", Kind::Fixed, Bus::Sd)}),
         {"H:\\", Why::OneMedium}, {"H:\\", Why::OneMedium}},
        {"FixedDisksOfUnknownOrInnerBus", 'A',
         Media({system, Medium("D:\\", Kind::Fixed, Bus::Unknown), Medium("I:\\", Kind::Fixed, Bus::Other)}),
         {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        {"UsbDiskBesideStickIsSeveral", 'A', Media({system, stick, usbDisk}), {nullptr, Why::SeveralMedia},
         {nullptr, Why::SeveralMedia}},
        {"TwoSticks", 'A', Media({stick, Stick("G:\\")}), {nullptr, Why::SeveralMedia}, {nullptr, Why::SeveralMedia}},
        {"EmptyCardReaderSlotsBesideStick", 'A',
         Media({Empty(Medium("H:\\", Kind::Removable)), stick, Empty(Medium("I:\\", Kind::Fixed, Bus::Sd))}),
         {"E:\\", Why::OneMedium}, {"E:\\", Why::OneMedium}},
        {"OpticalDriveIsNever", 'A', Media({Medium("D:\\", Kind::Optical, Bus::Usb)}), {nullptr, Why::NoMedium},
         {nullptr, Why::NoMedium}},
        {"OpticalBesideStick", 'A', Media({Medium("D:\\", Kind::Optical), stick}), {"E:\\", Why::OneMedium},
         {"E:\\", Why::OneMedium}},
        {"SystemRunningFromAUsbDiskBesideStick", 'A', Media({System(Stick("/")), System(Stick("/boot/")), stick}),
         {"E:\\", Why::OneMedium}, {"E:\\", Why::OneMedium}},
        {"NetworkAndRamDisks", 'A', Media({Medium("N:\\", Kind::Other), Medium("R:\\", Kind::Other)}),
         {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        {"ReadOnlyStickIsForReading", 'A', Media({system, ReadOnly(stick)}), {"E:\\", Why::OneMedium},
         {nullptr, Why::ReadOnly}},
        {"ReadOnlyStickBesideWritableOneIsSeveral", 'A', Media({ReadOnly(Stick("G:\\")), stick}),
         {nullptr, Why::SeveralMedia}, {nullptr, Why::SeveralMedia}},
        {"OneMediumMountedTwice", 'A', Media({stick, SameAs(Stick("/mnt/e/"), "E:\\")}), {"E:\\", Why::OneMedium},
         {"E:\\", Why::OneMedium}},
        // An identity the system could not tell is no proof of one medium.
        {"TwoMediaWithNoIdentity", 'A', Media({SameAs(stick, ""), SameAs(Stick("G:\\"), "")}),
         {nullptr, Why::SeveralMedia}, {nullptr, Why::SeveralMedia}},
        {"NothingAtAll", 'A', DriveFacts{}, {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        // Only A: looks for a medium of its own accord.
        {"DriveBNeverTakesAStick", 'B', Own(Empty(Medium("B:\\", Kind::Removable)), {stick}),
         {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
        {"DriveBOwnDrive", 'B', Own(Medium("B:\\", Kind::Removable), {stick}), {"B:\\", Why::OwnDrive},
         {"B:\\", Why::OwnDrive}},
        {"OtherLetterIsTheSystemDrive", 'C', Own(system), {nullptr, Why::NoMedium}, {nullptr, Why::NoMedium}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs each use with that case's expectation, so one loop body checks both the read and
        // the write answer.
        for (const auto &[use, expect] : {std::pair{DriveUse::Read, c.read}, std::pair{DriveUse::Write, c.write}}) {
            SCOPED_TRACE(use == DriveUse::Read ? "read" : "write");
            const DriveChoice got = platform::ChooseDrive(c.letter, use, c.facts);
            // A null expected folder becomes std::nullopt, so the comparison is between two
            // std::optional<std::string> values rather than between a pointer and a string.
            EXPECT_EQ(got.folder, expect.folder ? std::optional<std::string>(expect.folder) : std::nullopt);
            EXPECT_EQ(got.why, expect.why);
        }
    }
}

} // namespace
