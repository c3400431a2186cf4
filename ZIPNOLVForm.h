// The program's one window: two pages, "ZIP" and "UnZIP", with the fields,
// check boxes and buttons of a backup and of a restore.
#pragma once

#include "Design.h"
#include "Toolkit.h"

// The window's design, also read by the layout tests.
extern const toolkit::FormDesign kFormZipDesign;

class TFormZip : public toolkit::Form {
public:
    TFormZip();

    toolkit::Component PageControl1{*this, "PageControl1"};
    toolkit::Component TabSheet1{*this, "TabSheet1"};
    toolkit::Component Label1{*this, "Label1"};
    toolkit::Component EditFileToZip{*this, "EditFileToZip"};
    toolkit::Component BtnChooseFile{*this, "BtnChooseFile"};
    toolkit::Component BtnZip{*this, "BtnZip"};
    toolkit::Component GroupBox1{*this, "GroupBox1"};
    toolkit::Component CBToFloppy{*this, "CBToFloppy"};
    toolkit::Component EditZipFileName{*this, "EditZipFileName"};
    toolkit::Component Button2{*this, "Button2"};
    toolkit::Component TabSheet2{*this, "TabSheet2"};
    toolkit::Component Label2{*this, "Label2"};
    toolkit::Component BtnUnZip{*this, "BtnUnZip"};
    toolkit::Component GroupBox2{*this, "GroupBox2"};
    toolkit::Component CBFromFloppy{*this, "CBFromFloppy"};
    toolkit::Component EditFileToUnZip{*this, "EditFileToUnZip"};
    toolkit::Component Button3{*this, "Button3"};
    toolkit::Component EditFileUnzip{*this, "EditFileUnzip"};
    toolkit::Component Button1{*this, "Button1"};
    toolkit::OpenDialog OpenDialog1{*this, "OpenDialog1"};

    void BtnZipClick(toolkit::Component *Sender);
    void BtnUnZipClick(toolkit::Component *Sender);
    void BtnChooseFileClick(toolkit::Component *Sender);
    void Button2Click(toolkit::Component *Sender);
    void Button3Click(toolkit::Component *Sender);
    void Button1Click(toolkit::Component *Sender);
    void CBToFloppyClick(toolkit::Component *Sender);
    void CBFromFloppyClick(toolkit::Component *Sender);

private:
    // Fills `field` from the shared dialog, which keeps the field's text on a cancel.
    void Pick(toolkit::Component &field);
};

// The application's main window, from start to end of the program.
extern TFormZip *FormZip;
