// The Qt backend's real modal loops: the message and error boxes with their
// keys, icon, place and cursor, and the open dialog with its settings, its
// language and the current folder after a choice.
#include "ModalWatcher.h"
#include "QtFormTest.h"
#include "QtNative.h"
#include "Testing.h"
#include "Toolkit.h"
#include "ZIPNOLVForm.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tk = toolkit::testing;

// Shares OpenForm and CloseForm with TestFormActions; its tests call the backend's modal functions
// directly or reach them through the form's buttons.
class TestQtModal : public QtFormTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titleAndIconOfRunningProgram();
    void errorBox_data();
    void errorBox();
    void messageBox_data();
    void messageBox();
    void dialogSettings();
    void currentFolderAfterChoice_data();
    void currentFolderAfterChoice();
};

// A failure here fails the whole test case, since initTestCase runs once before any test.
void TestQtModal::initTestCase()
{
    // The dialog speaks the user's language; these tests run with French.
    QVERIFY(toolkit::qt::LoadToolkitTranslations(QLocale(QLocale::French, QLocale::France)));
}

void TestQtModal::init()
{
    QVERIFY(OpenForm());
    // Every test gets a subfolder x: dialogSettings opens the dialog there and
    // currentFolderAfterChoice chooses a file inside it.
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("x")));
}

void TestQtModal::cleanup()
{
    CloseForm();
}

void TestQtModal::titleAndIconOfRunningProgram()
{
    // This test's executable is tst_qtmodal; its first letter stays as it is.
    QCOMPARE(toolkit::ApplicationTitle(), std::string("tst_qtmodal"));
    // value(0) yields an empty QSize when the icon has no sizes, so a missing icon fails the
    // comparison too.
    QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(32, 32));
}

void TestQtModal::errorBox_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accented letter") << QByteArray("Impossible de dézipper le fichier")
                                     << QStringLiteral("Impossible de dézipper le fichier.");
    QTest::newRow("trailing space") << QByteArray("Impossible de copier le fichier unZipTemp vers ")
                                    << QStringLiteral("Impossible de copier le fichier unZipTemp vers ");
}

void TestQtModal::errorBox()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    BoxSeen seen;
    ModalWatcher watcher([&](QWidget *modal) {
        seen = Inspect(modal);
        // Rejecting closes the box so that ShowError returns to the test.
        static_cast<QDialog *>(modal)->reject();
    });
    // The text goes in as UTF-8 bytes; the first row comes back with a full stop added, the
    // second, ending in a space, unchanged.
    toolkit::ShowError(text.toStdString());
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.title, QString::fromStdString(toolkit::ApplicationTitle()));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.cursor, Qt::ArrowCursor);
    QCOMPARE(OverrideShape(), Qt::BitmapCursor);
}

void TestQtModal::messageBox_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestQtModal::messageBox()
{
    QFETCH(int, key);
    BoxSeen seen;
    bool closedByKey = false;
    QPoint screenCentre;
    // closedByKey records whether the key alone closed the box; otherwise done(0) ends the loop so
    // the test fails instead of hanging.
    ModalWatcher watcher([&](QWidget *modal) {
        seen = Inspect(modal);
        // The centre of the available area of the box's own screen, taken while the box is up.
        screenCentre = modal->screen()->availableGeometry().center();
        QTest::keyClick(modal, Qt::Key(key));
        closedByKey = !modal->isVisible();
        if (!closedByKey)
            static_cast<QDialog *>(modal)->done(0);
    });
    {
        // The busy cursor's scope ends before the later checks, so OverrideShape reads WaitCursor
        // inside it and BitmapCursor after it.
        toolkit::BusyCursor busy;
        toolkit::ShowMessage("traitement terminé");
        QCOMPARE(OverrideShape(), Qt::WaitCursor);
    }
    QCOMPARE(watcher.count(), 1);
    QVERIFY(closedByKey);
    QCOMPARE(seen.text, QStringLiteral("traitement terminé"));
    QCOMPARE(seen.title, QString::fromStdString(toolkit::ApplicationTitle()));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box's arrow over the hourglass.
    QCOMPARE(seen.cursor, Qt::ArrowCursor);
    QCOMPARE(seen.cursorDepth, 2);
    // A Manhattan distance of at most 2 pixels leaves room for rounding when the box is centred;
    // on failure the message shows the box's centre.
    QVERIFY2((seen.centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre %1,%2").arg(seen.centre.x()).arg(seen.centre.y())));
    QCOMPARE(OverrideShape(), Qt::BitmapCursor);
}

void TestQtModal::dialogSettings()
{
    // The form's dialog is a child of its window under the object name OpenDialog1.
    QFileDialog *dialog = toolkit::qt::DialogOf(form_->OpenDialog1);
    QCOMPARE(toolkit::qt::WindowOf(*form_)->findChild<QFileDialog *>(QStringLiteral("OpenDialog1")), dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
    QVERIFY(dialog->defaultSuffix().isEmpty());
    // At most one name filter.
    QVERIFY(dialog->nameFilters().size() <= 1);
    QVERIFY(dialog->isSizeGripEnabled());

    // No initial folder of its own: a relative name counts from the current folder.
    QVERIFY(QDir::setCurrent(dir_->filePath(QStringLiteral("x"))));
    QString title, open, cancel, folder;
    Qt::CursorShape cursor = Qt::BitmapCursor;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *shown = static_cast<QFileDialog *>(modal);
        title = shown->windowTitle();
        folder = shown->directory().canonicalPath();
        // Read while the dialog is up: the arrow, not the busy cursor.
        cursor = OverrideShape();
        if (auto *buttons = shown->findChild<QDialogButtonBox *>()) {
            // '&' marks a mnemonic in a button's text; removing it leaves the plain word.
            if (QPushButton *b = buttons->button(QDialogButtonBox::Open))
                open = b->text().remove(u'&');
            if (QPushButton *b = buttons->button(QDialogButtonBox::Cancel))
                cancel = b->text().remove(u'&');
        }
        shown->reject();
    });
    // Page 1 holds Button1, which opens the dialog for EditFileUnzip.
    tk::ShowPage(*form_, 1);
    tk::Click(*form_, "Button1");
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(folder, QDir::current().canonicalPath());
    QCOMPARE(title, QStringLiteral("Ouvrir"));
    QCOMPARE(open, QStringLiteral("Ouvrir"));
    QCOMPARE(cancel, QStringLiteral("Annuler"));
    QCOMPARE(cursor, Qt::ArrowCursor);
    // Cancelling writes nothing: the field keeps the text it started with.
    QCOMPARE(form_->EditFileUnzip.Text(), std::string("C:\\Quarvel\\Database\\dataDezipp.gdb"));
}

void TestQtModal::currentFolderAfterChoice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");
    // A chosen file moves the current folder to that file's folder; a file in a folder that does
    // not exist leaves it at {tmp}, and so does cancelling.
    QTest::newRow("choice") << "Button1" << true << "{tmp}/x/r.gdb" << "{tmp}/x";
    QTest::newRow("choice of a new folder's file") << "Button2" << true << "{tmp}/nouveau/a.nolvzip" << "{tmp}";
    QTest::newRow("cancel") << "Button1" << false << "{tmp}/x/r.gdb" << "{tmp}";
}

void TestQtModal::currentFolderAfterChoice()
{
    QFETCH(QString, button);
    QFETCH(bool, choose);
    QFETCH(QString, path);
    QFETCH(QString, current);
    path = Expanded(path, dir_->path());
    current = Expanded(current, dir_->path());
    // Each row starts from {tmp}, so the expected current folder is measured from a known place.
    QVERIFY(QDir::setCurrent(dir_->path()));
    QString problem;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Anything but a file dialog is closed and reported, so the test fails instead of hanging.
        if (!dialog) {
            problem = QStringLiteral("not a file dialog");
            modal->close();
            return;
        }
        // As the user types a name into the dialog's name field.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        else
            problem = QStringLiteral("no name field");
        auto *asDialog = static_cast<QDialog *>(dialog);
        if (choose)
            asDialog->accept();
        else
            asDialog->reject();
        // If accept or reject left the dialog up, it is closed by force and reported.
        if (dialog->isVisible()) {
            problem = QStringLiteral("the dialog did not close");
            asDialog->done(QDialog::Rejected);
        }
    });
    const std::string name = button.toStdString();
    // Button1 sits on page 1 and fills EditFileUnzip; Button2 sits on page 0 and fills
    // EditZipFileName.
    tk::ShowPage(*form_, name == "Button1");
    tk::Click(*form_, name.c_str());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(watcher.count(), 1);
    // Compared as canonical paths, so links or separators cannot make the same folder look
    // different.
    QCOMPARE(QDir::current().canonicalPath(), QDir(current).canonicalPath());
    const std::string field = toolkit::Component(*form_, name == "Button1" ? "EditFileUnzip" : "EditZipFileName").Text();
    // After a cancel the field's contents are not checked.
    if (choose)
        QCOMPARE(QString::fromStdString(field), path);
}

int main(int argc, char **argv)
{
    toolkit::Application application(argc, argv);
    TestQtModal test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestQtModal.moc"
