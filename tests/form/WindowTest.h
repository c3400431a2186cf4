// What the window tests share, on every toolkit: the real window over the
// scripted archive library, with the toolkit answering the boxes and the open
// dialog, in a temporary current folder.
#pragma once

#include "FormFixtures.h"
#include "ProgramFolder.h"
#include "ScriptedBackup.h"
#include "TestFiles.h"
#include "Testing.h"
#include "ZIPNOLVForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace toolkit::testing {
inline std::ostream &operator<<(std::ostream &out, Cursor cursor)
{
    return out << (cursor == Cursor::Default ? "default" : cursor == Cursor::Wait ? "wait" : "arrow");
}
inline std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}
} // namespace toolkit::testing

namespace tk = toolkit::testing;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted::Reset();
        savedCurrent_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.Path());
        answers_ = {};
        tk::Answer(&answers_);
        form_ = std::make_unique<TFormZip>();
        FormZip = form_.get();
        form_->Show();
        tk::ProcessEvents();
    }

    void TearDown() override
    {
        form_.reset();
        FormZip = nullptr;
        tk::Answer(nullptr);
        tk::AtWorkEnd(nullptr);
        scripted::Reset();
        std::filesystem::current_path(savedCurrent_);
    }

    TFormZip &form() { return *form_; }
    tk::Answers &answers() { return answers_; }
    FormState State() const { return StateOf(*form_); }

    // `text` with "{pf}" the program folder and "{tmp}" the temporary current
    // folder (without its last separator).
    std::string Expand(const std::string &text) const
    {
        const std::string &tmp = folder_.Path();
        return ::Expand(text, {{"{pf}", ProgramFolder()}, {"{tmp}", tmp.substr(0, tmp.size() - 1)}});
    }

    // Shows the page that holds `name`.
    void ShowItsPage(const char *name)
    {
        for (const toolkit::ComponentDesign *c = kFormZipDesign.Find(name); c; c = kFormZipDesign.Find(c->parent))
            if (c->kind == toolkit::Kind::Page)
                tk::ShowPage(form(), c->tabOrder);
    }

    // Labels end before the field on their right; the captions of buttons,
    // group boxes and check boxes fit their places as built. Check boxes
    // count their box and gap; buttons and group boxes keep `margin` free.
    void ExpectCaptionsFit(int margin)
    {
        const std::pair<const char *, const char *> labels[] = {{"Label1", "EditFileToZip"},
                                                                {"Label2", "EditFileUnzip"}};
        for (const auto &[label, next] : labels) {
            ShowItsPage(label);
            const tk::Rect l = tk::Geometry(form(), label);
            EXPECT_LT(l.left + tk::CaptionWidth(form(), label), tk::Geometry(form(), next).left) << label;
            EXPECT_LE(tk::LineHeight(form(), label), l.height) << label;
        }
        for (const toolkit::ComponentDesign &c : kFormZipDesign.components) {
            if (c.kind != toolkit::Kind::Button && c.kind != toolkit::Kind::CheckBox &&
                c.kind != toolkit::Kind::GroupBox)
                continue;
            SCOPED_TRACE(c.name);
            ShowItsPage(c.name);
            const tk::Rect r = tk::Geometry(form(), c.name);
            EXPECT_LE(tk::CaptionWidth(form(), c.name) + (c.kind == toolkit::Kind::CheckBox ? 0 : margin), r.width);
            EXPECT_LE(tk::LineHeight(form(), c.name), r.height);
        }
    }

    // Every component of a page ends within the page's area.
    void ExpectPagesHoldTheirComponents()
    {
        for (const toolkit::ComponentDesign *page : toolkit::ChildrenOf(kFormZipDesign, "PageControl1")) {
            SCOPED_TRACE(page->name);
            tk::ShowPage(form(), page->tabOrder);
            const tk::Rect area = tk::InClient(form(), page->name);
            for (const toolkit::ComponentDesign *c : toolkit::ChildrenOf(kFormZipDesign, page->name)) {
                const tk::Rect r = tk::InClient(form(), c->name);
                EXPECT_LE(r.left + r.width, area.left + area.width) << c->name;
                EXPECT_LE(r.top + r.height, area.top + area.height) << c->name;
            }
        }
    }

    // Clicks `name` as the user does, on the page that holds it.
    void ClickOnItsPage(const char *name)
    {
        ShowItsPage(name);
        tk::Click(form(), name);
    }

private:
    test_files::TempFolder folder_;
    std::filesystem::path savedCurrent_;
    tk::Answers answers_;
    std::unique_ptr<TFormZip> form_;
};
