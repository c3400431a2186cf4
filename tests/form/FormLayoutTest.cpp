// The window as designed: every component's kind, parent, caption, initial
// state and place checked against the literals of DesignedWindow.h, not read
// from the design table the window is built from; the tab order, the focus
// at start, keys that press nothing, the font, captions that fit, and
// scrolling.
#include "DesignedWindow.h"
#include "WindowTest.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

using toolkit::ComponentDesign;
using toolkit::Kind;

// Each test gets a fresh window from WindowTest's SetUp: scripted library reset, a temporary
// current folder, the toolkit's answers in place, the form built, shown and its events processed;
// TearDown undoes all of it.
class FormLayout : public WindowTest {};

TEST_F(FormLayout, Window)
{
    EXPECT_EQ(tk::WindowCaption(form()), designed::kWindow.caption);
    EXPECT_EQ(tk::WindowClient(form()), designed::kWindow.client);
    EXPECT_TRUE(tk::HasIcon(form()));
}

// Each component must be enabled at start, and its kind, parent and caption must match the
// literals; the checked state is compared only for check boxes.
TEST_F(FormLayout, ComponentsAsDesigned)
{
    for (const designed::Component &c : designed::kComponents) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::KindOf(form(), c.name), c.kind);
        EXPECT_EQ(tk::ParentOf(form(), c.name), c.parent);
        EXPECT_TRUE(tk::IsEnabled(form(), c.name));
        EXPECT_EQ(tk::Caption(form(), c.name), c.caption);
        if (c.kind == Kind::CheckBox) {
            EXPECT_EQ(toolkit::Component(form(), c.name).Checked(), c.checked);
        }
    }
    // Nothing more in the window than written out above.
    std::set<std::string> built, written;
    // The comparison is of name sets, so a component built but not written out, or written out but
    // not built, makes the sets differ; a name listed twice counts once.
    for (const ComponentDesign &c : kFormZipDesign.components)
        built.insert(c.name);
    for (const designed::Component &c : designed::kComponents)
        written.insert(c.name);
    EXPECT_EQ(built, written);
}

TEST_F(FormLayout, ComponentsInTheirPlaces)
{
    // Page entries are skipped; every other component is measured with its own page shown, since
    // the page named by `e.page` is raised first.
    for (const designed::Component &e : designed::kComponents) {
        if (e.kind == Kind::Page)
            continue;
        SCOPED_TRACE(e.name);
        tk::ShowPage(form(), e.page);
        const tk::Rect place = tk::Geometry(form(), e.name);
        // For labels only the top-left corner is compared, not the width or height.
        if (e.kind == Kind::Label) {
            EXPECT_EQ(place.left, e.place.left);
            EXPECT_EQ(place.top, e.place.top);
        } else {
            EXPECT_EQ(place, e.place);
        }
        // When the parent name is empty the component sits straight in the window, so its place in
        // the client area must equal its designed place as well.
        if (!*e.parent) {
            EXPECT_EQ(tk::InClient(form(), e.name), e.place);
        }
    }
}

TEST_F(FormLayout, PagesHoldTheirComponentsBelowTheTabs)
{
    EXPECT_EQ(tk::CurrentPage(form()), 0);
    // The loop covers the two entries of kPages, pages 0 and 1.
    for (int page = 0; page < 2; ++page) {
        const char *name = designed::kPages[page];
        SCOPED_TRACE(name);
        tk::ShowPage(form(), page);
        const tk::Rect area = tk::InClient(form(), name);
        const tk::Rect control = tk::InClient(form(), "PageControl1");
        // The page's area must start more than 10 pixels below the control's top, leaving room for
        // the tab strip.
        EXPECT_GT(area.top, control.top + 10); // the tabs are above
        for (const designed::Component &e : designed::kComponents) {
            // The parent is turned into a std::string so the names are compared, not the pointers.
            if (e.parent != std::string(name))
                continue;
            const tk::Rect r = tk::InClient(form(), e.name);
            // A child's designed place is relative to its page: one designed at 8,16 on a page
            // whose area starts at 4,30 in the client must be found at 12,46.
            EXPECT_EQ(r.left, area.left + e.place.left) << e.name;
            EXPECT_EQ(r.top, area.top + e.place.top) << e.name;
        }
    }
    ExpectPagesHoldTheirComponents();
}

TEST_F(FormLayout, FieldsHaveNoLengthLimit)
{
    // 3 + 300000 = 300003 characters; each field must return them all, so no field truncates.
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
    // Focus starts on the tabs and Tab is pressed once per expected name; the last expected name
    // is PageControl1 again, so the chain must wrap round without visiting the hidden page's
    // components.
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
    // No button may be the default one, or Enter could press it.
    for (const ComponentDesign &c : kFormZipDesign.components)
        if (c.kind == Kind::Button) {
            EXPECT_FALSE(tk::IsDefaultButton(form(), c.name)) << c.name;
        }
    // Six focus places on page 0 times three keys give eighteen presses; each press starts from a
    // focus set again, so an earlier key cannot move it.
    for (const char *focus : {"EditFileToZip", "EditZipFileName", "BtnZip", "BtnChooseFile", "CBToFloppy", "PageControl1"})
        for (tk::Key key : {tk::Key::Return, tk::Key::Enter, tk::Key::Escape}) {
            tk::SetFocus(form(), focus);
            tk::PressKey(form(), key);
        }
    // A pressed "Zipper" would have shown a box, a pressed "..." the open dialog.
    EXPECT_TRUE(answers().boxes.empty());
    EXPECT_TRUE(answers().presets.empty());
    // No archive operation may have been called on the scripted library.
    EXPECT_TRUE(scripted::Calls().empty());
    // "vers disquette" starts checked, so a key that toggled it would show here.
    EXPECT_TRUE(form().CBToFloppy.Checked());
    EXPECT_EQ(tk::WindowCaption(form()), designed::kWindow.caption); // still open
}

TEST_F(FormLayout, Font)
{
    // Which font the system gave, for the record (--gtest_output=xml).
    RecordProperty("family", tk::FontFamily(form(), "BtnZip"));
    for (const ComponentDesign &c : kFormZipDesign.components) {
        if (c.kind == Kind::Page)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::FontPixelHeight(form(), c.name), designed::kWindow.fontPixelHeight);
        // Either family is accepted; the test checks only that the system gave one of the two.
        const std::set<std::string> families{"MS Sans Serif", "Liberation Sans"};
        EXPECT_TRUE(families.contains(tk::FontFamily(form(), c.name))) << tk::FontFamily(form(), c.name);
    }
}

TEST_F(FormLayout, CaptionsFitTheirPlaces)
{
    // Buttons and group boxes must keep 4 pixels free beside their caption; check boxes keep none.
    ExpectCaptionsFit(4);
}

TEST_F(FormLayout, ResizingMovesNothingAndScrollsWhenSmaller)
{
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));
    EXPECT_FALSE(tk::VerticalScrollBar(form()));
    std::vector<tk::Rect> before;
    for (const ComponentDesign &c : kFormZipDesign.components)
        before.push_back(tk::InClient(form(), c.name));

    // Enlarging the client past its designed size must leave every component where it was and
    // bring no horizontal scroll bar.
    tk::ResizeClient(form(), 900, 600);
    std::size_t i = 0;
    for (const ComponentDesign &c : kFormZipDesign.components)
        EXPECT_EQ(tk::InClient(form(), c.name), before[i++]) << c.name;
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));

    // Shrinking to 300x120 must bring both scroll bars; scrolling to the end then shifts the
    // content, so PageControl1's left and top in the client must fall below 8.
    tk::ResizeClient(form(), 300, 120);
    EXPECT_TRUE(tk::HorizontalScrollBar(form()));
    EXPECT_TRUE(tk::VerticalScrollBar(form()));
    tk::ScrollToEnd(form());
    EXPECT_LT(tk::InClient(form(), "PageControl1").left, 8);
    EXPECT_LT(tk::InClient(form(), "PageControl1").top, 8);
}

// A form with a member its design does not have, beside one it has.
class FormWithAStrayMember : public toolkit::Form {
public:
    // Built from the same design table as TFormZip, so only the member list differs.
    FormWithAStrayMember() : toolkit::Form(kFormZipDesign) {}

    toolkit::Component BtnZip{*this, "BtnZip"};
    // Button9 has no entry in kFormZipDesign; building it is what must end the program.
    toolkit::Component Button9{*this, "Button9"};
};

TEST(FormMembers, AMemberTheDesignLacksEndsTheProgramWithABoxNamingIt)
{
#if GTEST_HAS_DEATH_TEST
    // The child runs the test program again from its start, so it has the
    // toolkit's application, as the program has when it builds its form.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with code 1 and its stderr must match the pattern, where "\\." matches
    // the full stop literally; the box text and its stop icon are printed at program end from the
    // answers.
    EXPECT_EXIT(
        {
            static tk::Answers answers;
            tk::Answer(&answers);
            tk::AtProgramEnd([] {
                for (const tk::BoxShown &box : answers.boxes)
                    std::fprintf(stderr, "box: %s icon %s\n", box.text.c_str(),
                                 box.icon == tk::Icon::Stop ? "stop" : "none");
            });
            FormWithAStrayMember form;
        },
        ::testing::ExitedWithCode(1), "box: Le composant Button9 est introuvable dans FormZip\\. icon stop");
#else
    GTEST_SKIP() << "GoogleTest has no death tests on this system";
#endif
}

} // namespace
