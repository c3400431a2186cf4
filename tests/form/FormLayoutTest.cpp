// The window as designed: every component's kind, caption and initial state
// walked from its design table; its parent and place checked against the
// places written out below, not read from that table, so a component moved
// there fails here; the tab order, the focus at start, keys that press
// nothing, the font, captions that fit, and scrolling.
#include "WindowTest.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

using toolkit::ComponentDesign;
using toolkit::Kind;

// Relative to the parent, in design pixels; a label's size is its caption's.
struct Expected {
    const char *name;
    const char *parent;
    int page; // the page that shows it
    tk::Rect place;
};

constexpr Expected kPlaces[] = {
    {"PageControl1", "", 0, {8, 8, 442, 185}},
    {"Label1", "TabSheet1", 0, {10, 19, 0, 0}},
    {"EditFileToZip", "TabSheet1", 0, {91, 16, 294, 21}},
    {"BtnChooseFile", "TabSheet1", 0, {385, 16, 25, 20}},
    {"BtnZip", "TabSheet1", 0, {280, 128, 75, 25}},
    {"GroupBox1", "TabSheet1", 0, {8, 48, 417, 73}},
    {"CBToFloppy", "GroupBox1", 0, {88, 48, 137, 17}},
    {"EditZipFileName", "GroupBox1", 0, {84, 16, 293, 21}},
    {"Button2", "GroupBox1", 0, {378, 16, 25, 20}},
    {"Label2", "TabSheet2", 1, {12, 95, 0, 0}},
    {"BtnUnZip", "TabSheet2", 1, {280, 128, 75, 25}},
    {"GroupBox2", "TabSheet2", 1, {8, 8, 417, 73}},
    {"CBFromFloppy", "GroupBox2", 1, {101, 48, 137, 17}},
    {"EditFileToUnZip", "GroupBox2", 1, {99, 18, 278, 21}},
    {"Button3", "GroupBox2", 1, {376, 18, 25, 20}},
    {"EditFileUnzip", "TabSheet2", 1, {100, 91, 285, 21}},
    {"Button1", "TabSheet2", 1, {387, 91, 25, 20}},
};

class FormLayout : public WindowTest {};

TEST_F(FormLayout, Window)
{
    EXPECT_EQ(tk::WindowCaption(form()), "NOLV ZIP");
    EXPECT_EQ(tk::WindowClient(form()), (tk::Rect{551, 273, 458, 210}));
    EXPECT_TRUE(tk::HasIcon(form()));
}

TEST_F(FormLayout, ComponentsAsDesigned)
{
    int pages = 0;
    for (const ComponentDesign &c : kFormZipDesign.components) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::KindOf(form(), c.name), c.kind);
        EXPECT_EQ(tk::ParentOf(form(), c.name), c.parent);
        EXPECT_TRUE(tk::IsEnabled(form(), c.name));
        EXPECT_EQ(tk::Caption(form(), c.name), c.caption);
        if (c.kind == Kind::CheckBox) {
            EXPECT_EQ(toolkit::Component(form(), c.name).Checked(), c.checked);
        }
        if (c.kind == Kind::Page) {
            ++pages;
        } else {
            EXPECT_TRUE(std::ranges::any_of(kPlaces, [&](const Expected &e) { return c.name == std::string(e.name); }))
                << "no place written out";
        }
    }
    EXPECT_EQ(pages, 2);
}

TEST_F(FormLayout, ComponentsInTheirPlaces)
{
    for (const Expected &e : kPlaces) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(tk::ParentOf(form(), e.name), e.parent);
        tk::ShowPage(form(), e.page);
        const tk::Rect place = tk::Geometry(form(), e.name);
        if (tk::KindOf(form(), e.name) == Kind::Label) {
            EXPECT_EQ(place.left, e.place.left);
            EXPECT_EQ(place.top, e.place.top);
        } else {
            EXPECT_EQ(place, e.place);
        }
        if (!*e.parent) {
            EXPECT_EQ(tk::InClient(form(), e.name), e.place);
        }
    }
}

TEST_F(FormLayout, PagesHoldTheirComponentsBelowTheTabs)
{
    EXPECT_EQ(tk::CurrentPage(form()), 0);
    for (int page = 0; page < 2; ++page) {
        const char *name = page == 0 ? "TabSheet1" : "TabSheet2";
        SCOPED_TRACE(name);
        tk::ShowPage(form(), page);
        const tk::Rect area = tk::InClient(form(), name);
        const tk::Rect control = tk::InClient(form(), "PageControl1");
        EXPECT_GT(area.top, control.top + 10); // the tabs are above
        for (const Expected &e : kPlaces) {
            if (e.parent != std::string(name))
                continue;
            const tk::Rect r = tk::InClient(form(), e.name);
            EXPECT_EQ(r.left, area.left + e.place.left) << e.name;
            EXPECT_EQ(r.top, area.top + e.place.top) << e.name;
            EXPECT_LE(r.left + r.width, area.left + area.width) << e.name;
            EXPECT_LE(r.top + r.height, area.top + area.height) << e.name;
        }
    }
}

TEST_F(FormLayout, FieldsHaveNoLengthLimit)
{
    const std::string longPath = "C:\\" + std::string(300000, 'x');
    for (const char *name : {"EditFileToZip", "EditZipFileName", "EditFileToUnZip", "EditFileUnzip"}) {
        toolkit::Component field(form(), name);
        field.SetText(longPath);
        EXPECT_EQ(field.Text().size(), longPath.size()) << name;
    }
}

TEST_F(FormLayout, FocusOnTheTabsAtStart)
{
    EXPECT_EQ(tk::Focus(form()), "PageControl1");
}

TEST_F(FormLayout, TabKeyVisitsThePageShown)
{
    const struct {
        int page;
        std::vector<std::string> visits;
    } cases[] = {
        {0, {"EditFileToZip", "BtnChooseFile", "BtnZip", "CBToFloppy", "EditZipFileName", "Button2", "PageControl1"}},
        {1, {"BtnUnZip", "CBFromFloppy", "EditFileToUnZip", "Button3", "EditFileUnzip", "Button1", "PageControl1"}},
    };
    for (const auto &c : cases) {
        tk::ShowPage(form(), c.page);
        tk::SetFocus(form(), "PageControl1");
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.visits.size(); ++i) {
            tk::PressKey(form(), tk::Key::Tab);
            seen.push_back(tk::Focus(form()));
        }
        EXPECT_EQ(seen, c.visits) << "page " << c.page;
    }
}

TEST_F(FormLayout, EnterAndEscapePressNothing)
{
    for (const ComponentDesign &c : kFormZipDesign.components)
        if (c.kind == Kind::Button) {
            EXPECT_FALSE(tk::IsDefaultButton(form(), c.name)) << c.name;
        }
    for (const char *focus : {"EditFileToZip", "EditZipFileName", "BtnZip", "BtnChooseFile", "CBToFloppy", "PageControl1"})
        for (tk::Key key : {tk::Key::Return, tk::Key::Enter, tk::Key::Escape}) {
            tk::SetFocus(form(), focus);
            tk::PressKey(form(), key);
        }
    // A pressed "Zipper" would have shown a box, a pressed "..." the open dialog.
    EXPECT_TRUE(answers().boxes.empty());
    EXPECT_TRUE(answers().presets.empty());
    EXPECT_TRUE(scripted::Calls().empty());
    EXPECT_TRUE(form().CBToFloppy.Checked());
    EXPECT_EQ(tk::WindowCaption(form()), "NOLV ZIP"); // still open
}

TEST_F(FormLayout, Font)
{
    // Which font the system gave, for the record (--gtest_output=xml).
    RecordProperty("family", tk::FontFamily(form(), "BtnZip"));
    for (const ComponentDesign &c : kFormZipDesign.components) {
        if (c.kind == Kind::Page)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::FontPixelHeight(form(), c.name), 11);
        const std::set<std::string> families{"MS Sans Serif", "Liberation Sans"};
        EXPECT_TRUE(families.contains(tk::FontFamily(form(), c.name))) << tk::FontFamily(form(), c.name);
    }
}

TEST_F(FormLayout, CaptionsFitTheirPlaces)
{
    ExpectCaptionsFit(4);
}

TEST_F(FormLayout, ResizingMovesNothingAndScrollsWhenSmaller)
{
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));
    EXPECT_FALSE(tk::VerticalScrollBar(form()));
    std::vector<tk::Rect> before;
    for (const ComponentDesign &c : kFormZipDesign.components)
        before.push_back(tk::InClient(form(), c.name));

    tk::ResizeClient(form(), 900, 600);
    std::size_t i = 0;
    for (const ComponentDesign &c : kFormZipDesign.components)
        EXPECT_EQ(tk::InClient(form(), c.name), before[i++]) << c.name;
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));

    tk::ResizeClient(form(), 300, 120);
    EXPECT_TRUE(tk::HorizontalScrollBar(form()));
    EXPECT_TRUE(tk::VerticalScrollBar(form()));
    tk::ScrollToEnd(form());
    EXPECT_LT(tk::InClient(form(), "PageControl1").left, 8);
    EXPECT_LT(tk::InClient(form(), "PageControl1").top, 8);
}

} // namespace
