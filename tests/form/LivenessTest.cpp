// A slow operation: the window's thread keeps answering the system while the
// operation runs elsewhere, under the hourglass, and the clicks and keys made
// meanwhile reach nothing, not even once the operation is over, nor those made
// just as it ends.
#include "WindowTest.h"

#include <vector>

namespace {

class Liveness : public WindowTest {
protected:
    std::vector<std::string> Texts() const { return State().texts; }

    // The user's clicks and keys at the window, from another thread.
    void UserActs()
    {
        tk::PostClick(form(), "BtnZip");
        tk::PostClick(form(), "CBToFloppy");
        tk::PostClick(form(), "BtnChooseFile");
        tk::PostKey(form(), "CBToFloppy", tk::Key::Space);
        tk::PostKey(form(), "BtnZip", tk::Key::Space);
    }
};

TEST_F(Liveness, IdleWindowTakesThePostedInput)
{
    // Without this, the test below would prove nothing.
    form().CBToFloppy.SetChecked(false);
    form().EditZipFileName.SetText("a.nolvzip");
    tk::PostClick(form(), "CBFromFloppy");
    tk::PostKey(form(), "CBToFloppy", tk::Key::Space);
    tk::PostClick(form(), "BtnZip");
    tk::ProcessQueued(form());
    // Zip and DiskToFloppy: the key checked "vers disquette" before the click.
    EXPECT_EQ(scripted::Calls().size(), 2u);
    EXPECT_EQ(answers().boxes.size(), 1u);
    EXPECT_FALSE(form().CBFromFloppy.Checked());
    EXPECT_TRUE(form().CBToFloppy.Checked());
    EXPECT_EQ(form().EditZipFileName.Text(), "");
}

TEST_F(Liveness, WindowAnswersWhileTheOperationRunsAndTakesNoInput)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing operation" : "successful operation");
        TearDown();
        SetUp();
        form().CBToFloppy.SetChecked(false);
        form().EditZipFileName.SetText("a.nolvzip");
        if (fails)
            scripted::Script("Zip", {3});
        const std::vector<std::string> before = Texts();

        bool answered = false, answeredAfterInput = false;
        tk::Cursor cursor = tk::Cursor::Default;
        std::vector<std::string> textsMeanwhile;
        std::size_t boxesMeanwhile = 99;
        scripted::During([&](const scripted::Call &) {
            answered = tk::RunOnWindowThread(form(), [&] { cursor = tk::CurrentCursor(); });
            UserActs();
            // Answered after the input above was handled, as it came first.
            answeredAfterInput = tk::RunOnWindowThread(form(), [&] {
                textsMeanwhile = Texts();
                boxesMeanwhile = answers().boxes.size();
            });
        });
        ClickOnItsPage("BtnZip");
        scripted::During(nullptr);
        tk::ProcessQueued(form());

        EXPECT_TRUE(answered);
        EXPECT_TRUE(answeredAfterInput);
        EXPECT_EQ(cursor, tk::Cursor::Wait);
        EXPECT_EQ(textsMeanwhile, before);
        EXPECT_EQ(boxesMeanwhile, 0u);
        // One operation, one box, nothing changed, no dialog: the input is gone.
        EXPECT_EQ(scripted::Calls().size(), 1u);
        ASSERT_EQ(answers().boxes.size(), 1u);
        EXPECT_EQ(answers().boxes[0].text, fails ? "Impossible de dézipper le fichier." : "traitement terminé");
        EXPECT_EQ(answers().boxes[0].icon, fails ? tk::Icon::Stop : tk::Icon::None);
        EXPECT_TRUE(answers().presets.empty());
        EXPECT_EQ(Texts(), before);
        EXPECT_FALSE(form().CBToFloppy.Checked());
        EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Default);
    }
}

TEST_F(Liveness, InputAsTheWorkEndsReachesNothing)
{
    // Posted after the worker has ended and before the window takes input
    // again: the last moment the loop that runs while work runs must cover.
    form().CBToFloppy.SetChecked(false);
    form().EditZipFileName.SetText("a.nolvzip");
    const std::vector<std::string> before = Texts();
    int ends = 0;
    tk::AtWorkEnd([&] {
        ++ends;
        UserActs();
    });
    ClickOnItsPage("BtnZip");
    tk::AtWorkEnd(nullptr);
    tk::ProcessQueued(form());

    EXPECT_EQ(ends, 1);
    EXPECT_EQ(scripted::Calls().size(), 1u);
    ASSERT_EQ(answers().boxes.size(), 1u);
    EXPECT_EQ(answers().boxes[0].text, "traitement terminé");
    EXPECT_TRUE(answers().presets.empty());
    EXPECT_EQ(Texts(), before);
    EXPECT_FALSE(form().CBToFloppy.Checked());
}

} // namespace
