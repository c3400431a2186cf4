// "Zipper" and "Dézipper" on the window over the scripted archive library:
// the calls of every road, the completion box, the error box of every failing
// step with its full stop, the cursor around them, and the fields kept.
#include "ProgramFolder.h"
#include "WindowTest.h"

#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Calls = std::vector<scripted::Call>;

// Adds nothing of its own: form(), answers(), State() and the page helpers used below all come
// from WindowTest.
class FormActions : public WindowTest {};

TEST_F(FormActions, EveryRoadMakesItsCallsAndEndsWithTheCompletionBox)
{
    // One road per row: button picks the page, floppy sets that page's check box, and source and
    // destination fill its two fields. On the drive roads the field named "ignored" appears in no
    // expected call, e.g. zip to drive A: writes data.gdb to {pf}ziptemp and then copies that to
    // a:.
    const struct {
        const char *road;
        const char *button;
        bool floppy;
        std::string source, destination;
        Calls calls;
    } roads[] = {
        {"zip to a named archive", "BtnZip", false, "C:\\db\\data.gdb", "C:\\db\\data.nolvzip",
         {{"Zip", "C:\\db\\data.gdb", "C:\\db\\data.nolvzip"}}},
        {"zip to drive A:", "BtnZip", true, "data.gdb", "ignored.nolvzip",
         {{"Zip", "data.gdb", "{pf}ziptemp"}, {"DiskToFloppy", "{pf}ziptemp", "a:"}}},
        {"unzip a named archive", "BtnUnZip", false, "sauvé.nolvzip", "restauré.gdb",
         {{"UnZip", "sauvé.nolvzip", "restauré.gdb"}}},
        {"unzip from drive A:", "BtnUnZip", true, "ignored.nolvzip", "r.gdb",
         {{"FloppyToDisk", "{pf}deziptemp", "a:"}, {"UnZip", "{pf}deziptemp", "r.gdb"}}},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        // Clearing the scripted calls and the shown boxes makes each road's checks see only its
        // own click, not the roads before it.
        scripted::Reset();
        answers().boxes.clear();
        const bool zip = std::string(road.button) == "BtnZip";
        (zip ? form().CBToFloppy : form().CBFromFloppy).SetChecked(road.floppy);
        (zip ? form().EditFileToZip : form().EditFileToUnZip).SetText(road.source);
        (zip ? form().EditZipFileName : form().EditFileUnzip).SetText(road.destination);
        // The page is shown before State() is taken, so the snapshot already has the right page
        // and the click alone must leave it unchanged.
        ShowItsPage(road.button);
        const FormState before = State();
        ClickOnItsPage(road.button);

        Calls expected;
        // The roads write paths with {pf}, so both arguments go through Expand before comparing
        // with what the scripted library recorded.
        for (const scripted::Call &c : road.calls)
            expected.push_back({c.function, Expand(c.first), Expand(c.second)});
        EXPECT_EQ(scripted::Calls(), expected);
        ASSERT_EQ(answers().boxes.size(), 1u);
        const tk::BoxShown &box = answers().boxes[0];
        EXPECT_EQ(box.text, "traitement terminé");
        EXPECT_EQ(box.title, toolkit::ApplicationTitle());
        EXPECT_EQ(box.icon, tk::Icon::None);
        // The box's arrow over the hourglass of the running handler.
        EXPECT_EQ(box.cursor, tk::Cursor::Arrow);
        // Beneath the completion box the cursor is still the hourglass, so the box comes up while
        // the handler runs; afterwards the cursor is back to Default.
        EXPECT_EQ(box.beneath, tk::Cursor::Wait);
        EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Default);
        EXPECT_EQ(State(), before);
    }
    // The temporary archive of the drive road is gone; the floppy copy stays.
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "ziptemp"));
    EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "deziptemp"));
    std::filesystem::remove(ProgramFolder() + "deziptemp");
}

TEST_F(FormActions, EveryFailingStepShowsItsMessageInTheErrorBox)
{
    const struct {
        const char *step;
        const char *button;
        bool floppy;
        std::string source, destination;
        // Each pair queues count results of 3 for that function, e.g. {"UnZip", 2} makes both
        // UnZip calls of the unzip road fail, and the message ends in the destination plus
        // unZipTemp: r.gdbunZipTemp.
        std::vector<std::pair<std::string, int>> failures; // function, how many of its calls fail
        std::string shown;
    } cases[] = {
        {"Zip, full stop after the accented message", "BtnZip", false, "data.gdb", "a.nolvzip", {{"Zip", 1}},
         "Impossible de dézipper le fichier."},
        {"DiskToFloppy, message ends in a path", "BtnZip", true, "data.gdb", "", {{"DiskToFloppy", 1}},
         "Impossible de copier le fichier Zipper {pf}ziptemp sur la disquette."},
        {"both UnZip, message ends in the temporary name", "BtnUnZip", false, "a.nolvzip", "r.gdb", {{"UnZip", 2}},
         "Impossible de dézipper le fichier a.nolvzip en r.gdbunZipTemp."},
        {"copy to an empty restored path, message ends in a space", "BtnUnZip", false, "a.nolvzip", "",
         {{"UnZip", 1}}, "Impossible de copier le fichier unZipTemp vers "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        scripted::Reset();
        answers().boxes.clear();
        for (const auto &[function, count] : c.failures)
            scripted::Script(function, std::deque<int>(std::size_t(count), 3));
        const bool zip = std::string(c.button) == "BtnZip";
        (zip ? form().CBToFloppy : form().CBFromFloppy).SetChecked(c.floppy);
        (zip ? form().EditFileToZip : form().EditFileToUnZip).SetText(c.source);
        (zip ? form().EditZipFileName : form().EditFileUnzip).SetText(c.destination);
        ShowItsPage(c.button);
        const FormState before = State();
        ClickOnItsPage(c.button);

        ASSERT_EQ(answers().boxes.size(), 1u);
        const tk::BoxShown &box = answers().boxes[0];
        EXPECT_EQ(box.text, Expand(c.shown));
        EXPECT_EQ(box.title, toolkit::ApplicationTitle());
        EXPECT_EQ(box.icon, tk::Icon::Stop);
        // Only the box's own arrow: the hourglass was reset before the error came up.
        EXPECT_EQ(box.cursor, tk::Cursor::Arrow);
        // Unlike the completion box, Default lies beneath an error box: the hourglass is reset
        // before the box is shown.
        EXPECT_EQ(box.beneath, tk::Cursor::Default);
        EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Default);
        EXPECT_EQ(State(), before);
    }
    // The DiskToFloppy case may leave the temporary archive behind; removing it keeps ziptemp
    // absent for the next test's checks.
    std::filesystem::remove(ProgramFolder() + "ziptemp");
}

TEST_F(FormActions, TwoClicksRunTwoWholeOperations)
{
    form().CBToFloppy.SetChecked(false);
    form().EditZipFileName.SetText("a.nolvzip");
    // Only the first Zip call fails, so the first click shows the error box and the second runs
    // whole and shows the completion box. The source is the design's default field text.
    scripted::Script("Zip", {3});
    ClickOnItsPage("BtnZip");
    ClickOnItsPage("BtnZip");
    const Calls once{{"Zip", "C:\\Quarvel\\Database\\data.gdb", "a.nolvzip"}};
    EXPECT_EQ(scripted::Calls(), (Calls{once[0], once[0]}));
    ASSERT_EQ(answers().boxes.size(), 2u);
    EXPECT_EQ(answers().boxes[0].text, "Impossible de dézipper le fichier.");
    EXPECT_EQ(answers().boxes[1].text, "traitement terminé");
}

TEST_F(FormActions, SwitchingPagesKeepsTheHiddenPagesValues)
{
    form().CBFromFloppy.SetChecked(false);
    form().EditFileToUnZip.SetText("b.nolvzip");
    const FormState before = State();
    tk::ShowPage(form(), 1);
    tk::ShowPage(form(), 0);
    EXPECT_EQ(State(), before);
    ClickOnItsPage("BtnUnZip");
    // The destination is EditFileUnzip's designed text, which is never set here and was kept
    // through the page switches.
    EXPECT_EQ(scripted::Calls(), (Calls{{"UnZip", "b.nolvzip", "C:\\Quarvel\\Database\\dataDezipp.gdb"}}));
}

} // namespace

namespace {

TEST_F(FormActions, ErrorsLeavingAHandlerReachTheCentralDisplay)
{
    const struct {
        std::function<void()> handler;
        const char *shown; // nullptr: no box
    } cases[] = {
        {[] {}, nullptr},
        {[] { throw std::runtime_error("Échec é"); }, "Échec é."},
        {[] { throw std::logic_error("faute "); }, "faute "},
        {[] { throw 42; }, "Erreur inconnue."},
    };
    for (const auto &c : cases) {
        answers().boxes.clear();
        toolkit::Dispatch([&] {
            toolkit::BusyCursor busy;
            c.handler();
        });
        if (!c.shown) {
            EXPECT_TRUE(answers().boxes.empty());
            continue;
        }
        ASSERT_EQ(answers().boxes.size(), 1u) << c.shown;
        EXPECT_EQ(answers().boxes[0].text, c.shown);
        EXPECT_EQ(answers().boxes[0].icon, tk::Icon::Stop);
        // The BusyCursor is destroyed as the exception leaves the handler, so the box sees the
        // Default cursor beneath it.
        EXPECT_EQ(answers().boxes[0].beneath, tk::Cursor::Default);
        EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Default);
    }
}

} // namespace
