// The toolkit's own rules, the same whatever draws the window: the title
// from the executable's name, the full-stop rule, and the focus chain.
#include "Design.h"
#include "Rules.h"
#include "Toolkit.h"
#include "ZIPNOLVForm.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// The title is the last path part, after "\" or "/", cut at its first dot, with its first
// character kept as is and the rest lowercased: "nOLV" gives "nolv", "ÉTÉ" gives "Été", "×" stays,
// and ".hidden" gives "".
TEST(Rules, TitleFromExecutable)
{
    const struct {
        const char *path, *title;
    } cases[] = {
        {"NOLVZip.exe", "Nolvzip"},
        {"C:\\Prog\\NOLVZip.exe", "Nolvzip"},
        {"/usr/local/bin/NOLVZip", "Nolvzip"},
        {"/opt/NOLVZip.exe.old", "Nolvzip"},
        {"C:\\a.b\\PROG.EXE", "Prog"},
        {"/opt/a.b/PROG", "Prog"},
        {"nOLV", "nolv"},
        {"/x/ÉTÉ.bin", "Été"},
        {"ÀÖ×Þ", "Àö×þ"},
        {"Z", "Z"},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolkit::TitleFromExecutable(c.path), c.title) << c.path;
}

// A full stop is added only to non-empty text whose last byte comes after '.': "quoi?" and "C:\"
// get one, while "a-", "a,", "a!", "(a)", "vers " and "fin." keep their text.
TEST(Rules, FullStop)
{
    const struct {
        const char *text, *shown;
    } cases[] = {
        {"", ""},
        {"Impossible de dézipper le fichier", "Impossible de dézipper le fichier."},
        {"data1", "data1."},
        {"C:\\", "C:\\."},
        {"a:", "a:."},
        {"quoi?", "quoi?."},
        {"/x/", "/x/."}, // just above the dot
        {"terminé", "terminé."},
        {"vers ", "vers "},
        {"fin.", "fin."},
        {"a-", "a-"},
        {"a,", "a,"},
        {"(a)", "(a)"},
        {"a!", "a!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolkit::WithFullStop(c.text), c.shown) << c.text;
    // Windows-1252 "é" is one byte above the dot too.
    EXPECT_EQ(toolkit::WithFullStop("fich\xE9"), "fich\xE9.");
}

// The chain starts at the tab control, then takes the first page's components and then the
// second's, each group box's components in place among them.
TEST(Rules, FocusChainVisitsPagesInTurnAndGroupBoxesInPlace)
{
    std::vector<std::string> names;
    for (const toolkit::ComponentDesign *c : toolkit::FocusChain(kFormZipDesign))
        names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"PageControl1", "EditFileToZip", "BtnChooseFile", "BtnZip", "CBToFloppy",
                                               "EditZipFileName", "Button2", "BtnUnZip", "CBFromFloppy",
                                               "EditFileToUnZip", "Button3", "EditFileUnzip", "Button1"}));
}

} // namespace
