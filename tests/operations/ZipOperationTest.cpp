/*
 * Checks ZipOperation's two roads through the scripted library: a named archive is written
 * straight to the zip file name, while the floppy road zips into "ziptemp" in the program folder,
 * copies that to drive "a:" and deletes it. Each test compares the raised message, the recorded
 * calls and the program folder's listing. A failed step raises its message and no later step is
 * called.
 */
#include "OperationTestSupport.h"
#include "ZipOperation.h"

namespace {

using scripted::Call;

class ZipOperationTest : public OperationTest {};

TEST_F(ZipOperationTest, NamedArchiveIsWrittenAndNothingIsDeleted)
{
    // A leftover ziptemp must survive, which shows that the named road never deletes it.
    WriteFile(program / "ziptemp", "left by an earlier run");
    EXPECT_EQ(MessageOf([&] { ZipOperation(data / "data.gdb", data / "data.nolvzip", false, program.Path()); }), "");
    EXPECT_EQ(scripted::Calls(), ExpandCalls({{"Zip", "{dir}data.gdb", "{dir}data.nolvzip"}}));
    EXPECT_EQ(ReadFile(data / "data.nolvzip"), scripted::ZipContent(data / "data.gdb"));
    EXPECT_EQ(ReadFile(program / "ziptemp"), "left by an earlier run");
}

TEST_F(ZipOperationTest, FloppyRoadGoesThroughZiptempAndIgnoresTheZipFileName)
{
    EXPECT_EQ(MessageOf([&] { ZipOperation(data / "data.gdb", data / "named.nolvzip", true, program.Path()); }), "");
    EXPECT_EQ(scripted::Calls(), ExpandCalls({{"Zip", "{dir}data.gdb", "{pf}ziptemp"},
                                              {"DiskToFloppy", "{pf}ziptemp", "a:"}}));
    EXPECT_TRUE(program.Listing().empty()) << "the temporary archive is deleted";
    EXPECT_TRUE(data.Listing().empty()) << "nothing is written at the zip file name";
}

TEST_F(ZipOperationTest, FailuresRaiseTheirMessageAndStopThere)
{
    // zip and floppy are the scripted results for Zip and DiskToFloppy; any nonzero Zip result, -1
    // included, gives the same message.
    struct Case {
        const char *name;
        std::string file, zipFileName;
        bool toFloppy;
        std::deque<int> zip, floppy;
        std::string message;
        std::vector<Call> calls;
        std::set<std::string> programFiles;
    };
    const Case cases[] = {
        {"compression fails", "{dir}data.gdb", "{dir}data.nolvzip", false, {3}, {},
         "Impossible de dézipper le fichier", {{"Zip", "{dir}data.gdb", "{dir}data.nolvzip"}}, {}},
        {"compression to the floppy fails", "{dir}data.gdb", "", true, {-1}, {},
         "Impossible de dézipper le fichier", {{"Zip", "{dir}data.gdb", "{pf}ziptemp"}}, {}},
        {"empty fields reach the library as empty strings", "", "", false, {1}, {},
         "Impossible de dézipper le fichier", {{"Zip", "", ""}}, {}},
        {"floppy copy fails and keeps the temporary archive", "{dir}data.gdb", "", true, {}, {6},
         "Impossible de copier le fichier Zipper {pf}ziptemp sur la disquette",
         {{"Zip", "{dir}data.gdb", "{pf}ziptemp"}, {"DiskToFloppy", "{pf}ziptemp", "a:"}},
         {"ziptemp"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the library's calls and scripts are cleared before each
        // case.
        scripted::Reset();
        scripted::Script("Zip", c.zip);
        scripted::Script("DiskToFloppy", c.floppy);
        EXPECT_EQ(MessageOf([&] { ZipOperation(Expand(c.file), Expand(c.zipFileName), c.toFloppy, program.Path()); }),
                  Expand(c.message));
        EXPECT_EQ(scripted::Calls(), ExpandCalls(c.calls));
        EXPECT_EQ(program.Listing(), c.programFiles);
        // A case whose floppy copy failed keeps ziptemp, so it is removed here; otherwise it would
        // show in the next case's listing.
        std::filesystem::remove(program / "ziptemp");
    }
}

// Without a folder for the temporary archive (no private one could be had),
// the floppy road stops at its first step with that step's message.
TEST_F(ZipOperationTest, WithoutAProgramFolderTheFloppyRoadFailsAtItsFirstStep)
{
    // Without a program folder, Zip is never called.
    EXPECT_EQ(MessageOf([&] { ZipOperation(data / "data.gdb", "", true, ""); }), "Impossible de dézipper le fichier");
    EXPECT_TRUE(scripted::Calls().empty());
}

} // namespace
