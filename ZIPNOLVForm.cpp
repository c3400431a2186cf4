/*
 * Builds the main window from the design table below and wires each button and check box to its
 * handler. The two run handlers copy the fields' values, run ZipOperation or UnzipOperation
 * through RunWithoutInput, and then show a closing message. The four "..." buttons share one open
 * dialog through Pick. The two that choose a source also propose the paired name with
 * paths::ArchiveName or paths::RestoredName, unless the matching floppy box is checked. The check
 * boxes clear or refill those proposed names, since with a floppy the operations use their own
 * temporary file in the program folder.
 */
#include "ZIPNOLVForm.h"

#include "PathRules.h"
#include "ProgramFolder.h"
#include "UnzipOperation.h"
#include "ZipOperation.h"

// Null until main points it at the window it creates; that window lives until Run returns.
TFormZip *FormZip = nullptr;

namespace {

using toolkit::ComponentDesign;
using toolkit::Kind;

// Coordinates count from the parent: a page's area below the tabs, a group
// box's outer corner. Tab order is within the parent.
constexpr ComponentDesign kComponents[] = {
    {"PageControl1", Kind::PageControl, "", 8, 8, 442, 185, "", false, 0},
    {"TabSheet1", Kind::Page, "PageControl1", 0, 0, 0, 0, "ZIP", false, 0},
    {"Label1", Kind::Label, "TabSheet1", 10, 19, 71, 13, "Fichier à zipper", false, -1},
    {"EditFileToZip", Kind::Edit, "TabSheet1", 91, 16, 294, 21, "C:\\Quarvel\\Database\\data.gdb", false, 0},
    {"BtnChooseFile", Kind::Button, "TabSheet1", 385, 16, 25, 20, "...", false, 1},
    {"BtnZip", Kind::Button, "TabSheet1", 280, 128, 75, 25, "Zipper", false, 2},
    {"GroupBox1", Kind::GroupBox, "TabSheet1", 8, 48, 417, 73, "Fichier zippé", false, 3},
    {"CBToFloppy", Kind::CheckBox, "GroupBox1", 88, 48, 137, 17, "vers disquette", true, 0},
    {"EditZipFileName", Kind::Edit, "GroupBox1", 84, 16, 293, 21, "", false, 1},
    {"Button2", Kind::Button, "GroupBox1", 378, 16, 25, 20, "...", false, 2},
    {"TabSheet2", Kind::Page, "PageControl1", 0, 0, 0, 0, "UnZIP", false, 1},
    {"Label2", Kind::Label, "TabSheet2", 12, 95, 71, 13, "Fichier dézippé", false, -1},
    {"BtnUnZip", Kind::Button, "TabSheet2", 280, 128, 75, 25, "Dézipper", false, 0},
    {"GroupBox2", Kind::GroupBox, "TabSheet2", 8, 8, 417, 73, "Fichier à dézipper", false, 1},
    {"CBFromFloppy", Kind::CheckBox, "GroupBox2", 101, 48, 137, 17, "Depuis disquette", true, 0},
    {"EditFileToUnZip", Kind::Edit, "GroupBox2", 99, 18, 278, 21, "", false, 1},
    {"Button3", Kind::Button, "GroupBox2", 376, 18, 25, 20, "...", false, 2},
    {"EditFileUnzip", Kind::Edit, "TabSheet2", 100, 91, 285, 21, "C:\\Quarvel\\Database\\dataDezipp.gdb", false, 2},
    {"Button1", Kind::Button, "TabSheet2", 387, 91, 25, 20, "...", false, 3},
};

} // namespace

// Outer size 466 by 237 at 551, 273, less a common frame and title bar; the
// page control's extent is the content's.
const toolkit::FormDesign kFormZipDesign{"FormZip", "NOLV ZIP", 551, 273, 458, 210, 450, 193,
                                         "MS Sans Serif", 11, kComponents};

// The base takes the window's layout from kFormZipDesign; each handler below gets its own
// component's address as Sender.
TFormZip::TFormZip() : toolkit::Form(kFormZipDesign)
{
    BtnZip.OnClick([this] { BtnZipClick(&BtnZip); });
    BtnUnZip.OnClick([this] { BtnUnZipClick(&BtnUnZip); });
    BtnChooseFile.OnClick([this] { BtnChooseFileClick(&BtnChooseFile); });
    Button2.OnClick([this] { Button2Click(&Button2); });
    Button3.OnClick([this] { Button3Click(&Button3); });
    Button1.OnClick([this] { Button1Click(&Button1); });
    CBToFloppy.OnClick([this] { CBToFloppyClick(&CBToFloppy); });
    CBFromFloppy.OnClick([this] { CBFromFloppyClick(&CBFromFloppy); });
}

// The operation takes the fields' values once, here; it runs off the
// window's thread so that the window stays alive on a slow drive.
void TFormZip::BtnZipClick(toolkit::Component *)
{
    toolkit::BusyCursor busy;
    // The lambda below takes these locals by reference, so they must outlive the run:
    // RunWithoutInput has to return only once the operation has ended.
    const std::string fileToZip = EditFileToZip.Text(), zipFileName = EditZipFileName.Text();
    const bool toFloppy = CBToFloppy.Checked();
    const std::string programFolder = ProgramFolder();
    toolkit::RunWithoutInput([&] { ZipOperation(fileToZip, zipFileName, toFloppy, programFolder); });
    toolkit::ShowMessage("traitement terminé");
}

void TFormZip::BtnUnZipClick(toolkit::Component *)
{
    toolkit::BusyCursor busy;
    const std::string fileToUnzip = EditFileToUnZip.Text(), restoredPath = EditFileUnzip.Text();
    const bool fromFloppy = CBFromFloppy.Checked();
    const std::string programFolder = ProgramFolder();
    toolkit::RunWithoutInput([&] { UnzipOperation(fileToUnzip, restoredPath, fromFloppy, programFolder); });
    toolkit::ShowMessage("traitement terminé");
}

void TFormZip::Pick(toolkit::Component &field)
{
    // Presetting cannot fail: a name the system's dialog refuses is dropped
    // by the toolkit when it opens.
    OpenDialog1.SetFileName(field.Text());
    OpenDialog1.Execute();
    // The field is written back whatever Execute returned; after a cancel the dialog still holds
    // the name preset above.
    field.SetText(OpenDialog1.FileName());
}

void TFormZip::BtnChooseFileClick(toolkit::Component *)
{
    Pick(EditFileToZip);
    // With the floppy box checked, the archive name is unused and stays empty; otherwise
    // "d:\base\data.gdb" proposes "d:\base\data.nolvzip".
    if (!CBToFloppy.Checked())
        EditZipFileName.SetText(paths::ArchiveName(EditFileToZip.Text()));
}

void TFormZip::Button2Click(toolkit::Component *)
{
    Pick(EditZipFileName);
}

void TFormZip::Button3Click(toolkit::Component *)
{
    Pick(EditFileToUnZip);
    // For example, "d:\save\data.nolvzip" proposes "d:\save\data"; the restored name gets no
    // extension back.
    if (!CBFromFloppy.Checked())
        EditFileUnzip.SetText(paths::RestoredName(EditFileToUnZip.Text()));
}

void TFormZip::Button1Click(toolkit::Component *)
{
    Pick(EditFileUnzip);
}

void TFormZip::CBToFloppyClick(toolkit::Component *)
{
    // When checked, the zip goes through the program folder's "ziptemp", so the name field is
    // emptied; when unchecked, a name is proposed again from the file.
    if (CBToFloppy.Checked())
        EditZipFileName.SetText("");
    else
        EditZipFileName.SetText(paths::ArchiveName(EditFileToZip.Text()));
}

void TFormZip::CBFromFloppyClick(toolkit::Component *)
{
    // Unchecking leaves the field as it is: nothing is proposed for it.
    if (CBFromFloppy.Checked())
        EditFileToUnZip.SetText("");
}
