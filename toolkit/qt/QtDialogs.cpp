// The message and error boxes and the open dialog.
#include "Backend.h"
#include "QtNative.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace toolkit {

namespace {

// A message box that places itself in the middle of its screen rather than
// over the window that is active.
class CenteredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
};

// Opens `dialog` on `fileName`, relative names counting from the current folder.
void Preset(QFileDialog &dialog, const QString &name)
{
    if (QDir::isRelativePath(name))
        dialog.setDirectory(QDir::currentPath());
    if (name.isEmpty()) {
        // selectFile() ignores an empty name and would show the previous one.
        if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->clear();
        return;
    }
    dialog.selectFile(name);
}

} // namespace

QFileDialog *qt::DialogOf(const OpenDialog &openDialog)
{
    // Made on first use: a file dialog watches the file system from a thread
    // of its own, which a window that never opens it does not need.
    OpenDialog::Native &native = openDialog.native();
    if (!native.dialog) {
        auto *dialog = new QFileDialog(qt::WindowOf(*native.owner));
        dialog->setObjectName(QString::fromUtf8(native.name));
        // Qt's own dialog behaves the same on every desktop, and it is the one
        // that the translations loaded at start cover.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        native.dialog = dialog;
    }
    return native.dialog;
}

namespace backend {

void ShowBox(const std::string &text, Icon icon)
{
    CenteredMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
                           qt::ToQt(ApplicationTitle()), qt::ToQt(text), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

OpenDialog::Native *NewOpenDialog(Form &owner, const char *name)
{
    auto *native = new OpenDialog::Native;
    native->owner = &owner;
    native->name = name;
    return native;
}

void EndOpenDialog(OpenDialog::Native *dialog)
{
    // The dialog itself, if made, goes with the window that owns it.
    delete dialog;
}

std::optional<std::string> RunOpenDialog(OpenDialog &openDialog, const std::string &preset)
{
    QFileDialog *dialog = qt::DialogOf(openDialog);
    Preset(*dialog, qt::ToQt(preset));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return qt::FromQt(dialog->selectedFiles().constFirst());
}

void FollowChoice(const std::string &path)
{
    QDir::setCurrent(QFileInfo(qt::ToQt(path)).absolutePath());
}

} // namespace backend
} // namespace toolkit
