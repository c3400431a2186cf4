// The window as it is designed, at 96 dpi, written out here rather than read
// from the design table the window is built from: the tests check the window
// (and so that table) against these literals, so a component moved, renamed
// or recaptioned there fails here.
#pragma once

#include "Design.h"
#include "Testing.h"

#include <string_view>

namespace designed {

struct Window {
    const char *caption;
    toolkit::testing::Rect client; // left, top on the screen; the client area's size
    int contentWidth, contentHeight;
    int fontPixelHeight;
};

inline constexpr Window kWindow{"NOLV ZIP", {551, 273, 458, 210}, 450, 193, 11};

struct Component {
    const char *name;
    toolkit::Kind kind;
    const char *parent;
    int page;                     // the page that shows it
    toolkit::testing::Rect place; // relative to the parent; a label's size is its caption's; none for a page
    const char *caption;          // a page's tab; an edit field's text
    bool checked;
};

using toolkit::Kind;

inline constexpr Component kComponents[] = {
    {"PageControl1", Kind::PageControl, "", 0, {8, 8, 442, 185}, "", false},
    {"TabSheet1", Kind::Page, "PageControl1", 0, {}, "ZIP", false},
    {"Label1", Kind::Label, "TabSheet1", 0, {10, 19, 0, 0}, "Fichier à zipper", false},
    {"EditFileToZip", Kind::Edit, "TabSheet1", 0, {91, 16, 294, 21}, "C:\\Quarvel\\Database\\data.gdb", false},
    {"BtnChooseFile", Kind::Button, "TabSheet1", 0, {385, 16, 25, 20}, "...", false},
    {"BtnZip", Kind::Button, "TabSheet1", 0, {280, 128, 75, 25}, "Zipper", false},
    {"GroupBox1", Kind::GroupBox, "TabSheet1", 0, {8, 48, 417, 73}, "Fichier zippé", false},
    {"CBToFloppy", Kind::CheckBox, "GroupBox1", 0, {88, 48, 137, 17}, "vers disquette", true},
    {"EditZipFileName", Kind::Edit, "GroupBox1", 0, {84, 16, 293, 21}, "", false},
    {"Button2", Kind::Button, "GroupBox1", 0, {378, 16, 25, 20}, "...", false},
    {"TabSheet2", Kind::Page, "PageControl1", 1, {}, "UnZIP", false},
    {"Label2", Kind::Label, "TabSheet2", 1, {12, 95, 0, 0}, "Fichier dézippé", false},
    {"BtnUnZip", Kind::Button, "TabSheet2", 1, {280, 128, 75, 25}, "Dézipper", false},
    {"GroupBox2", Kind::GroupBox, "TabSheet2", 1, {8, 8, 417, 73}, "Fichier à dézipper", false},
    {"CBFromFloppy", Kind::CheckBox, "GroupBox2", 1, {101, 48, 137, 17}, "Depuis disquette", true},
    {"EditFileToUnZip", Kind::Edit, "GroupBox2", 1, {99, 18, 278, 21}, "", false},
    {"Button3", Kind::Button, "GroupBox2", 1, {376, 18, 25, 20}, "...", false},
    {"EditFileUnzip", Kind::Edit, "TabSheet2", 1, {100, 91, 285, 21}, "C:\\Quarvel\\Database\\dataDezipp.gdb", false},
    {"Button1", Kind::Button, "TabSheet2", 1, {387, 91, 25, 20}, "...", false},
};

// The pages, in the order of their tabs.
inline constexpr const char *kPages[] = {"TabSheet1", "TabSheet2"};

inline const Component *Find(std::string_view name)
{
    for (const Component &c : kComponents)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace designed
