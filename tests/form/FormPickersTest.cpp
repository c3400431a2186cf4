// The four "..." pickers through the one shared open dialog, and the two
// check boxes: which fields they fill, after a choice and after a cancel.
#include "WindowTest.h"

#include <sstream>
#include <vector>

namespace {

// Default text of EditFileToZip.
const std::string kSource = "C:\\Quarvel\\Database\\data.gdb";
// Default text of EditFileUnzip.
const std::string kRestored = "C:\\Quarvel\\Database\\dataDezipp.gdb";
// What EditZipFileName gets from kSource when "vers disquette" is unchecked: ".gdb" replaced by
// ".nolvzip".
const std::string kArchive = "C:\\Quarvel\\Database\\data.nolvzip";

class FormPickers : public WindowTest {
protected:
    // One step of a case; see LinkedFields.
    void Step(const std::string &step)
    {
        // The verb and name are single words; the rest of the step, after leading blanks, is the
        // argument and may hold spaces or be empty.
        std::istringstream words(step);
        std::string verb, name, argument;
        words >> verb >> name;
        std::getline(words >> std::ws, argument);
        // Placeholders such as {tmp} are replaced before the argument is used.
        argument = Expand(argument);
        const toolkit::ComponentDesign *design = kFormZipDesign.Find(name);
        // A name missing from the design ends only this Step, as a fatal assertion returns from
        // the helper, not from the test.
        ASSERT_TRUE(design) << step;
        toolkit::Component component(form(), design->name);
        if (verb == "click") {
            ClickOnItsPage(design->name);
        } else if (verb == "space") {
            ShowItsPage(design->name);
            tk::SetFocus(form(), design->name);
            tk::PressKey(form(), tk::Key::Space);
        } else if (verb == "set") {
            // "1" checks the box and any other argument unchecks it; the "program setting a box
            // runs no handler" case shows that no field changes as a result.
            component.SetChecked(argument == "1");
        } else if (verb == "type") {
            // The condition converts to the page index: 1 when the field sits in GroupBox2 or
            // TabSheet2, 0 otherwise.
            tk::ShowPage(form(), design->parent == std::string("GroupBox2") || design->parent == std::string("TabSheet2"));
            tk::SetFocus(form(), design->name);
            tk::TypeText(form(), argument);
        } else if (verb == "pick" || verb == "cancel") {
            // One answer is queued per click; nullopt makes the dialog cancel.
            if (verb == "pick")
                answers().choices.push_back(argument);
            else
                answers().choices.push_back(std::nullopt);
            // After the click the dialog must have been shown exactly once, adding one preset, and
            // must have taken the queued answer, leaving no choice behind.
            const std::size_t shown = answers().presets.size();
            ClickOnItsPage(design->name);
            EXPECT_EQ(answers().presets.size(), shown + 1) << step;
            EXPECT_TRUE(answers().choices.empty()) << step;
        } else {
            FAIL() << "unknown step: " << step;
        }
    }
};

TEST_F(FormPickers, LinkedFields)
{
    // Steps: "click CB" and "space CB" change a check box as the user does,
    // "set CB 0|1" as the program does; "type Edit text" types into a field;
    // "pick Button path" chooses path in the dialog, "cancel Button" cancels
    // it. {tmp} is the temporary current folder.
    const struct {
        const char *name;
        std::vector<std::string> steps;
        // kArchive in a case comes from kSource; "pick source with vers disquette unchecked" turns
        // C:\backup\data into C:\backup\data.nolvzip, appending since there is no extension, and a
        // dot in a folder name such as C:\old.dir is no extension.
        std::vector<std::string> fields; // EditFileToZip, EditZipFileName, EditFileToUnZip, EditFileUnzip
        bool toFloppy, fromFloppy;
    } cases[] = {
        {"defaults", {}, {kSource, "", "", kRestored}, true, true},
        {"uncheck vers disquette by mouse", {"click CBToFloppy"}, {kSource, kArchive, "", kRestored}, false, true},
        {"uncheck vers disquette by space", {"space CBToFloppy"}, {kSource, kArchive, "", kRestored}, false, true},
        {"check vers disquette again empties the archive name", {"click CBToFloppy", "space CBToFloppy"},
         {kSource, "", "", kRestored}, true, true},
        {"program setting a box runs no handler",
         {"set CBToFloppy 0", "type EditFileToUnZip a.nolvzip", "set CBFromFloppy 0", "set CBFromFloppy 1"},
         {kSource, "", "a.nolvzip", kRestored}, false, true},
        {"empty source gives .nolvzip", {"type EditFileToZip ", "click CBToFloppy"}, {"", ".nolvzip", "", kRestored},
         false, true},
        {"pick source with vers disquette checked", {"pick BtnChooseFile {tmp}/x/base.gdb"},
         {"{tmp}/x/base.gdb", "", "", kRestored}, true, true},
        {"pick source with vers disquette unchecked", {"click CBToFloppy", "pick BtnChooseFile C:\\backup\\data"},
         {"C:\\backup\\data", "C:\\backup\\data.nolvzip", "", kRestored}, false, true},
        {"source without extension, dot in folder name", {"click CBToFloppy", "pick BtnChooseFile C:\\old.dir\\data"},
         {"C:\\old.dir\\data", "C:\\old.dir\\data.nolvzip", "", kRestored}, false, true},
        {"cancel source picker with vers disquette checked", {"cancel BtnChooseFile"}, {kSource, "", "", kRestored},
         true, true},
        {"cancel source picker unchecked replaces a typed archive name",
         {"click CBToFloppy", "type EditZipFileName mine.zip", "cancel BtnChooseFile"},
         {kSource, kArchive, "", kRestored}, false, true},
        {"pick archive name, no extension added", {"pick Button2 {tmp}/x/archive"},
         {kSource, "{tmp}/x/archive", "", kRestored}, true, true},
        {"cancel archive name picker", {"type EditZipFileName garde.nolvzip", "cancel Button2"},
         {kSource, "garde.nolvzip", "", kRestored}, true, true},
        {"pick archive to unzip with Depuis disquette checked", {"pick Button3 C:\\x\\data.nolvzip"},
         {kSource, "", "C:\\x\\data.nolvzip", kRestored}, true, true},
        {"pick archive to unzip unchecked drops the extension",
         {"click CBFromFloppy", "pick Button3 C:\\x\\data.nolvzip"},
         {kSource, "", "C:\\x\\data.nolvzip", "C:\\x\\data"}, true, false},
        {"only the last extension is dropped", {"click CBFromFloppy", "pick Button3 C:\\x\\data.gdb.nolvzip"},
         {kSource, "", "C:\\x\\data.gdb.nolvzip", "C:\\x\\data.gdb"}, true, false},
        {"dot in folder name is no extension", {"space CBFromFloppy", "pick Button3 C:\\old.dir\\data"},
         {kSource, "", "C:\\old.dir\\data", "C:\\old.dir\\data"}, true, false},
        {"uncheck Depuis disquette leaves the archive field empty", {"click CBFromFloppy"},
         {kSource, "", "", kRestored}, true, false},
        {"uncheck Depuis disquette keeps a typed archive", {"type EditFileToUnZip a.nolvzip", "click CBFromFloppy"},
         {kSource, "", "a.nolvzip", kRestored}, true, false},
        {"check Depuis disquette again empties the archive field",
         {"click CBFromFloppy", "type EditFileToUnZip a.nolvzip", "space CBFromFloppy"},
         {kSource, "", "", kRestored}, true, true},
        {"cancel on an empty archive field loses the restored path", {"click CBFromFloppy", "cancel Button3"},
         {kSource, "", "", ""}, true, false},
        {"cancel archive picker with Depuis disquette checked", {"cancel Button3"}, {kSource, "", "", kRestored},
         true, true},
        {"pick restored path", {"pick Button1 {tmp}/x/restauré.gdb"}, {kSource, "", "", "{tmp}/x/restauré.gdb"}, true,
         true},
        {"cancel restored path picker", {"cancel Button1"}, {kSource, "", "", kRestored}, true, true},
        {"typing a source changes nothing else",
         {"click CBToFloppy", "click CBFromFloppy", "type EditFileToZip autre.gdb", "type EditFileToUnZip autre.nolvzip"},
         {"autre.gdb", kArchive, "autre.nolvzip", kRestored}, false, false},
    };
    // TearDown then SetUp rebuilds the window, the answers and the scripted library for each case,
    // so no case sees another's fields or queued answers; the fixture's own SetUp and TearDown
    // still run around the whole test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const std::string &step : c.steps)
            Step(step);
        std::vector<std::string> expected;
        // Expected texts are expanded like the steps, so {tmp} in a pick and in its expected field
        // name the same folder.
        for (const std::string &field : c.fields)
            expected.push_back(Expand(field));
        const std::vector<std::string> actual{form().EditFileToZip.Text(), form().EditZipFileName.Text(),
                                              form().EditFileToUnZip.Text(), form().EditFileUnzip.Text()};
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(form().CBToFloppy.Checked(), c.toFloppy);
        EXPECT_EQ(form().CBFromFloppy.Checked(), c.fromFloppy);
        // Each case must have shown no dialog beyond those it answered and no message box.
        EXPECT_EQ(answers().unexpectedDialogs, 0);
        EXPECT_TRUE(answers().boxes.empty());
    }
}

TEST_F(FormPickers, EachPickerPresetsTheDialogFromItsOwnField)
{
    form().EditZipFileName.SetText("z.nolvzip");
    form().EditFileToUnZip.SetText("u.nolvzip");
    // Four cancels, one per click, so no picker changes a field before the next one reads its own.
    answers().choices.assign(4, std::nullopt);
    for (const char *button : {"BtnChooseFile", "Button2", "Button3", "Button1"})
        ClickOnItsPage(button);
    // Presets come in click order, each the text of the picker's own field: the two defaults and
    // the two texts set above.
    EXPECT_EQ(answers().presets, (std::vector<std::string>{kSource, "z.nolvzip", "u.nolvzip", kRestored}));
}

} // namespace
