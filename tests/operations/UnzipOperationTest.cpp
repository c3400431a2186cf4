/*
 * Runs UnzipOperation against scripted library results and checks the message it raised, the
 * library calls in order, and the files left in the program and data folders. Case paths use
 * "{pf}" and "{dir}" and are expanded in each test. Every case starts with an archive, the old
 * restored file and a subfolder in the data folder. On the floppy road the archive is fetched to
 * "deziptemp" in the program folder; a failed first UnZip is repeated into the restored path plus
 * "unZipTemp", which is then copied over the restored path.
 */
#include "OperationTestSupport.h"
#include "UnzipOperation.h"

#include <filesystem>

namespace {

using scripted::Call;

const std::string kOldRestored = "the file the user had at the restored path";
const std::string kStaleCopy = "a floppy copy left by an earlier restore";

// fetch and unzip are the scripted results for FloppyToDisk and UnZip, where an empty deque lets
// every call succeed.
struct Case {
    const char *name;
    bool fromFloppy;
    std::string fileToUnzip, restored;
    std::deque<int> fetch, unzip;
    std::string message; // "" when the operation completes
    std::vector<Call> calls;
    std::set<std::string> programFiles, dataFiles;
    std::string restoredContent; // "" when the restored path is not checked
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class UnzipOperationTest : public OperationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UnzipOperationTest, RunsItsStepsAndLeavesTheExpectedFiles)
{
    const Case &c = GetParam();
    WriteFile(data / "archive.nolvzip", "an archive");
    WriteFile(data / "data.gdb", kOldRestored);
    std::filesystem::create_directory(data / "folder");
    // A stale copy is written only on floppy cases that script a fetch result, so a failed fetch
    // leaves it in place, and the case then expects the restored file to keep kOldRestored.
    if (c.fromFloppy && !c.fetch.empty())
        WriteFile(program / "deziptemp", kStaleCopy);
    scripted::Script("FloppyToDisk", c.fetch);
    scripted::Script("UnZip", c.unzip);

    EXPECT_EQ(MessageOf([&] { UnzipOperation(Expand(c.fileToUnzip), Expand(c.restored), c.fromFloppy, program.Path()); }),
              Expand(c.message));
    EXPECT_EQ(scripted::Calls(), ExpandCalls(c.calls));
    EXPECT_EQ(program.Listing(), c.programFiles);
    EXPECT_EQ(data.Listing(), c.dataFiles);
    // An empty restoredContent skips this check, which the case whose restored path is a folder
    // relies on.
    if (!c.restoredContent.empty()) {
        EXPECT_EQ(ReadFile(Expand(c.restored)), Expand(c.restoredContent));
    }
}

// The restored text names the archive that UnZip was given, so it shows whether the floppy copy or
// the named archive was extracted.
const std::string kRestoredFromNamed = "restored from {dir}archive.nolvzip";
const std::string kRestoredFromFloppy = "restored from {pf}deziptemp";
const std::set<std::string> kDataFiles{"archive.nolvzip", "data.gdb", "folder"};
const std::set<std::string> kDataFilesWithTemp{"archive.nolvzip", "data.gdb", "folder", "data.gdbunZipTemp"};

// On the floppy roads the file name to unzip is ignored or empty, and the archive always comes
// from {pf}deziptemp via drive "a:". After one extraction deziptemp is kept; after a second it is
// deleted.
INSTANTIATE_TEST_SUITE_P(
    Roads, UnzipOperationTest,
    ::testing::Values(
        Case{"NamedFirstExtraction", false, "{dir}archive.nolvzip", "{dir}data.gdb", {}, {}, "",
             {{"UnZip", "{dir}archive.nolvzip", "{dir}data.gdb"}}, {}, kDataFiles, kRestoredFromNamed},
        Case{"FloppyFirstExtractionKeepsTheFloppyCopy", true, "{dir}ignored", "{dir}data.gdb", {}, {}, "",
             {{"FloppyToDisk", "{pf}deziptemp", "a:"}, {"UnZip", "{pf}deziptemp", "{dir}data.gdb"}},
             {"deziptemp"}, kDataFiles, kRestoredFromFloppy},
        Case{"NamedSecondExtractionIsCopiedOverTheRestoredPath", false, "{dir}archive.nolvzip", "{dir}data.gdb", {},
             {4}, "",
             {{"UnZip", "{dir}archive.nolvzip", "{dir}data.gdb"},
              {"UnZip", "{dir}archive.nolvzip", "{dir}data.gdbunZipTemp"}},
             {}, kDataFiles, kRestoredFromNamed},
        Case{"FloppySecondExtractionDeletesTheFloppyCopy", true, "", "{dir}data.gdb", {}, {4}, "",
             {{"FloppyToDisk", "{pf}deziptemp", "a:"},
              {"UnZip", "{pf}deziptemp", "{dir}data.gdb"},
              {"UnZip", "{pf}deziptemp", "{dir}data.gdbunZipTemp"}},
             {}, kDataFiles, kRestoredFromFloppy}),
    [](const auto &info) { return std::string(info.param.name); });

// A fetch result of 6 stops before any UnZip. Two UnZip failures raise the message naming the
// temporary target. With "{dir}folder" as the restored path, the second extraction succeeds but
// the copy onto a folder fails, leaving folderunZipTemp in the data folder.
INSTANTIATE_TEST_SUITE_P(
    Failures, UnzipOperationTest,
    ::testing::Values(
        Case{"FailedFetchStopsBeforeRestoringAStaleCopy", true, "", "{dir}data.gdb", {6}, {},
             "Impossible de copier le fichier de la disquette vers {pf}deziptemp",
             {{"FloppyToDisk", "{pf}deziptemp", "a:"}}, {"deziptemp"}, kDataFiles, kOldRestored},
        Case{"BothExtractionsFailFromANamedArchive", false, "{dir}archive.nolvzip", "{dir}data.gdb", {}, {4, 4},
             "Impossible de dézipper le fichier {dir}archive.nolvzip en {dir}data.gdbunZipTemp",
             {{"UnZip", "{dir}archive.nolvzip", "{dir}data.gdb"},
              {"UnZip", "{dir}archive.nolvzip", "{dir}data.gdbunZipTemp"}},
             {}, kDataFiles, kOldRestored},
        Case{"BothExtractionsFailFromTheFloppy", true, "", "{dir}data.gdb", {}, {4, 4},
             "Impossible de dézipper le fichier {pf}deziptemp en {dir}data.gdbunZipTemp",
             {{"FloppyToDisk", "{pf}deziptemp", "a:"},
              {"UnZip", "{pf}deziptemp", "{dir}data.gdb"},
              {"UnZip", "{pf}deziptemp", "{dir}data.gdbunZipTemp"}},
             {"deziptemp"}, kDataFiles, kOldRestored},
        Case{"FailedCopyKeepsTheTemporaryFile", true, "", "{dir}folder", {}, {4},
             "Impossible de copier le fichier {dir}folderunZipTemp vers {dir}folder",
             {{"FloppyToDisk", "{pf}deziptemp", "a:"},
              {"UnZip", "{pf}deziptemp", "{dir}folder"},
              {"UnZip", "{pf}deziptemp", "{dir}folderunZipTemp"}},
             {}, {"archive.nolvzip", "data.gdb", "folder", "folderunZipTemp"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty restored path leaves the temporary as a bare name in the current folder.
TEST_F(OperationTest, EmptyRestoredPathFailsTheCopyWithATrailingSpace)
{
    // Changing the current folder puts the bare "unZipTemp", derived from an empty restored path,
    // into the data folder; the old folder is put back so later tests see it unchanged.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(data.Path());
    scripted::Script("UnZip", {4});
    const std::string message = MessageOf([&] { UnzipOperation("archive", "", false, program.Path()); });
    std::filesystem::current_path(previous);

    // The message ends in a space because the empty target is printed after "vers ".
    EXPECT_EQ(message, "Impossible de copier le fichier unZipTemp vers ");
    EXPECT_EQ(scripted::Calls(), (std::vector<Call>{{"UnZip", "archive", ""}, {"UnZip", "archive", "unZipTemp"}}));
    EXPECT_EQ(data.Listing(), std::set<std::string>{"unZipTemp"});
}

// Without a folder for the floppy copy (no private one could be had), the
// floppy road stops at its first step with that step's message.
TEST_F(OperationTest, WithoutAProgramFolderTheFloppyRoadFailsAtItsFirstStep)
{
    // An empty program folder on the floppy road raises the fetch message with a bare "deziptemp"
    // and makes no library call.
    EXPECT_EQ(MessageOf([&] { UnzipOperation("", data / "data.gdb", true, ""); }),
              "Impossible de copier le fichier de la disquette vers deziptemp");
    EXPECT_TRUE(scripted::Calls().empty());
}

} // namespace
