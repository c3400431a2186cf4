// What the window tests share, on every toolkit: the real window over the
// scripted archive library, with the toolkit answering the boxes and the open
// dialog, in a temporary current folder.
#pragma once

#include "ScriptedBackup.h"
#include "Testing.h"
#include "ZIPNOLVForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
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

namespace scripted {
inline std::ostream &operator<<(std::ostream &out, const Call &c)
{
    return out << c.function << "(\"" << c.first << "\", \"" << c.second << "\")";
}
} // namespace scripted

namespace tk = toolkit::testing;

// A fresh folder, removed with its content.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("nolvzip-window-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
    const TemporaryFolder &folder() const { return folder_; }

    // Shows the page that holds `name`.
    void ShowItsPage(const char *name)
    {
        for (const toolkit::ComponentDesign *c = kFormZipDesign.Find(name); c; c = kFormZipDesign.Find(c->parent))
            if (c->kind == toolkit::Kind::Page)
                tk::ShowPage(form(), c->tabOrder);
    }

    // Clicks `name` as the user does, on the page that holds it.
    void ClickOnItsPage(const char *name)
    {
        ShowItsPage(name);
        tk::Click(form(), name);
    }

private:
    TemporaryFolder folder_;
    std::filesystem::path savedCurrent_;
    tk::Answers answers_;
    std::unique_ptr<TFormZip> form_;
};
