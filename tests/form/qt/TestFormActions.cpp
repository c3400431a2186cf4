// "Zipper" and "Dézipper" on the real window with the real archive library:
// round trips through a named archive and through drive A:, the completion
// box, the error box of a failing operation, and the cursor around them.
#include "ModalWatcher.h"
#include "QtFormTest.h"
#include "ProgramFolder.h"
#include "QtNative.h"
#include "Testing.h"
#include "Toolkit.h"
#include "ZIPNOLVForm.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Fills an edit field as typing would, through the toolkit's text setter; the Qt string goes over
// as UTF-8 via toStdString, which the accented paths below rely on.
void Set(toolkit::Component &field, const QString &text)
{
    field.SetText(text.toStdString());
}

// 200000 bytes where byte i is i*7919 mod 251, so every value falls in 0..250 (i=1 gives 138, i=2
// gives 25), followed by a text tail; i*7919 stays below 1.6e9, inside int range.
QByteArray SomeContent()
{
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(char((i * 7919) % 251));
    return bytes + "fin de la base\n";
}

// True only when the file opened and every byte was written; a short write counts as a failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as an empty array, so a comparison with real content then
// fails in the test rather than in the helper.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFormActions : public QtFormTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripThroughNamedArchive_data();
    void roundTripThroughNamedArchive();
    void roundTripThroughDriveA();
    void failingOperationShowsError_data();
    void failingOperationShowsError();

private:
    // Clicks `button` and closes each box that comes up with `key`; returns what the boxes showed.
    QList<BoxSeen> Click(const char *button, Qt::Key key = Qt::Key_Return);
};

void TestFormActions::init()
{
    // Stops this test when the temporary folder could not be made.
    QVERIFY(OpenForm());
}

void TestFormActions::cleanup()
{
    CloseForm();
    // roundTripThroughDriveA points drive A: at a folder inside dir_ through this variable;
    // unsetting it keeps later tests from reaching a folder that CloseForm has just deleted.
    qunsetenv("BACKUP_DRIVE_A");
}

QList<BoxSeen> TestFormActions::Click(const char *button, Qt::Key key)
{
    // The watcher runs while the handler's modal loop is up, and each box is inspected before the
    // key, so the recorded cursor is the one under the open box. If the key leaves the box open,
    // done(0) closes it anyway and the text is marked, so the text comparisons fail instead of the
    // test hanging.
    QList<BoxSeen> seen;
    ModalWatcher watcher([&](QWidget *modal) {
        BoxSeen box = Inspect(modal);
        QTest::keyClick(modal, key);
        if (modal->isVisible()) {
            box.text += QStringLiteral(" [not closed by the key]");
            static_cast<QDialog *>(modal)->done(0);
        }
        seen << box;
    });
    // The bool picks the page: 1 for the unzip button, 0 for any other name, so the button is on
    // the visible page before the click.
    toolkit::testing::ShowPage(*form_, std::string(button) == "BtnUnZip");
    toolkit::testing::Click(*form_, button);
    return seen;
}

void TestFormActions::roundTripThroughNamedArchive_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("closed with Return") << int(Qt::Key_Return);
    QTest::newRow("closed with Enter") << int(Qt::Key_Enter);
    QTest::newRow("closed with Escape") << int(Qt::Key_Escape);
}

void TestFormActions::roundTripThroughNamedArchive()
{
    QFETCH(int, key);
    // Paths with accented letters reach the library as UTF-8.
    const QString source = dir_->filePath(QStringLiteral("données.gdb"));
    const QString archive = dir_->filePath(QStringLiteral("sauvé.nolvzip"));
    const QString restored = dir_->filePath(QStringLiteral("restauré.gdb"));
    const QByteArray content = SomeContent();
    QVERIFY(WriteFile(source, content));

    Set(form_->EditFileToZip, source);
    form_->CBToFloppy.SetChecked(false);
    Set(form_->EditZipFileName, archive);
    // The column's int is cast back to Qt::Key; each of Return, Enter and Escape must close the
    // completion box.
    const QList<BoxSeen> zipped = Click("BtnZip", Qt::Key(key));
    QCOMPARE(zipped.size(), 1);
    QCOMPARE(zipped[0].text, QStringLiteral("traitement terminé"));
    QCOMPARE(zipped[0].title, QString::fromStdString(toolkit::ApplicationTitle()));
    QCOMPARE(zipped[0].icon, QMessageBox::NoIcon);
    QCOMPARE(zipped[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box's arrow over the hourglass of the running handler.
    QCOMPARE(zipped[0].cursor, Qt::ArrowCursor);
    // The depth counts the stacked cursor overrides: two here, where the failing case in
    // failingOperationShowsError expects one.
    QCOMPARE(zipped[0].cursorDepth, 2);
    // BitmapCursor is what OverrideShape reports once the handler's busy cursor is gone, as
    // TestQtModal's messageBox also checks after its BusyCursor ends.
    QCOMPARE(OverrideShape(), Qt::BitmapCursor);
    QVERIFY(QFile::exists(archive));
    // The archive exists and is not a byte copy of the source.
    QVERIFY(ReadFile(archive) != content);

    form_->CBFromFloppy.SetChecked(false);
    Set(form_->EditFileToUnZip, archive);
    Set(form_->EditFileUnzip, restored);
    const QList<BoxSeen> unzipped = Click("BtnUnZip", Qt::Key(key));
    QCOMPARE(unzipped.size(), 1);
    QCOMPARE(unzipped[0].text, QStringLiteral("traitement terminé"));
    QCOMPARE(unzipped[0].cursor, Qt::ArrowCursor);
    QCOMPARE(OverrideShape(), Qt::BitmapCursor);
    // Byte-for-byte equality with the written content closes the round trip.
    QCOMPARE(ReadFile(restored), content);
}

void TestFormActions::roundTripThroughDriveA()
{
    const QString drive = dir_->filePath(QStringLiteral("floppy"));
    QVERIFY(QDir().mkpath(drive));
    // Drive A: resolves to this folder, its path encoded with QFile::encodeName as the file system
    // expects.
    qputenv("BACKUP_DRIVE_A", QFile::encodeName(drive));
    const QString source = dir_->filePath(QStringLiteral("data.gdb"));
    const QString ignoredArchive = dir_->filePath(QStringLiteral("ignored.nolvzip"));
    const QString restored = dir_->filePath(QStringLiteral("dataDezipp.gdb"));
    const QByteArray content = SomeContent();
    QVERIFY(WriteFile(source, content));

    // The check boxes' defaults: to and from drive A:.
    QVERIFY(form_->CBToFloppy.Checked());
    QVERIFY(form_->CBFromFloppy.Checked());
    Set(form_->EditFileToZip, source);
    Set(form_->EditZipFileName, ignoredArchive);
    const QList<BoxSeen> zipped = Click("BtnZip");
    QCOMPARE(zipped.size(), 1);
    QCOMPARE(zipped[0].text, QStringLiteral("traitement terminé"));
    // With the to-drive box checked, the typed archive name is not used and no ziptemp file is
    // left beside the program.
    QVERIFY(!QFile::exists(ignoredArchive));
    QVERIFY(!QFile::exists(QString::fromStdString(ProgramFolder()) + QStringLiteral("ziptemp")));
    QVERIFY(!QDir(drive).isEmpty());

    // Removing the source shows that the restored bytes come from the drive folder;
    // EditFileToUnZip is never set because the unzip reads from drive A:.
    QVERIFY(QFile::remove(source));
    Set(form_->EditFileUnzip, restored);
    const QList<BoxSeen> unzipped = Click("BtnUnZip");
    QCOMPARE(unzipped.size(), 1);
    QCOMPARE(unzipped[0].text, QStringLiteral("traitement terminé"));
    QCOMPARE(ReadFile(restored), content);
}

void TestFormActions::failingOperationShowsError_data()
{
    QTest::addColumn<bool>("zip");
    QTest::addColumn<QString>("source");      // file to zip, or archive to unzip
    QTest::addColumn<QString>("destination"); // archive to write, or path to restore
    QTest::addColumn<QString>("shown");       // "{tmp}" stands for the temporary folder
    QTest::newRow("zip: missing source, full stop after the accented message")
        << true << "absent.gdb" << "{tmp}/a.nolvzip" << QStringLiteral("Impossible de dézipper le fichier.");
    QTest::newRow("unzip: damaged archive, message ends in a path")
        << false << "{tmp}/damaged.nolvzip" << "{tmp}/r.gdb"
        << QStringLiteral("Impossible de dézipper le fichier {tmp}/damaged.nolvzip en {tmp}/r.gdbunZipTemp.");
    QTest::newRow("unzip: empty restored path, message ends in a space")
        << false << "{tmp}/good.nolvzip" << ""
        << QStringLiteral("Impossible de copier le fichier unZipTemp vers ");
}

void TestFormActions::failingOperationShowsError()
{
    QFETCH(bool, zip);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, shown);
    const QString tmp = dir_->path();
    // Relative paths, "unZipTemp" among them, land in the temporary folder.
    QDir::setCurrent(tmp);
    // The damaged archive holds plain text, so unzipping it fails.
    QVERIFY(WriteFile(dir_->filePath(QStringLiteral("damaged.nolvzip")), "pas une archive"));
    QVERIFY(WriteFile(dir_->filePath(QStringLiteral("data.gdb")), SomeContent()));
    Set(form_->EditFileToZip, dir_->filePath(QStringLiteral("data.gdb")));
    form_->CBToFloppy.SetChecked(false);
    Set(form_->EditZipFileName, dir_->filePath(QStringLiteral("good.nolvzip")));
    // Makes good.nolvzip, a valid archive for the third row; this click must bring up exactly one
    // box.
    QCOMPARE(Click("BtnZip").size(), 1);

    if (zip) {
        // Expanded replaces "{tmp}" with the folder's path; "absent.gdb" has none and stays
        // relative, resolving inside tmp.
        Set(form_->EditFileToZip, Expanded(source, tmp));
        Set(form_->EditZipFileName, Expanded(destination, tmp));
    } else {
        form_->CBFromFloppy.SetChecked(false);
        Set(form_->EditFileToUnZip, Expanded(source, tmp));
        Set(form_->EditFileUnzip, Expanded(destination, tmp));
    }
    // Page 0 holds the zip controls and page 1 the unzip ones; the state is taken after the page
    // is shown, so only the click can change it.
    toolkit::testing::ShowPage(*form_, zip ? 0 : 1);
    const FormState before = StateOf(*form_);
    const QList<BoxSeen> boxes = Click(zip ? "BtnZip" : "BtnUnZip");
    QCOMPARE(boxes.size(), 1);
    // The expected text goes through the same {tmp} expansion; the first row's full stop and the
    // third row's trailing space must match exactly.
    QCOMPARE(boxes[0].text, Expanded(shown, tmp));
    QCOMPARE(boxes[0].title, QString::fromStdString(toolkit::ApplicationTitle()));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Only the box's own arrow: the hourglass was reset before the error came up.
    QCOMPARE(boxes[0].cursor, Qt::ArrowCursor);
    QCOMPARE(boxes[0].cursorDepth, 1);
    QCOMPARE(OverrideShape(), Qt::BitmapCursor);
    // A failing operation leaves the fields and check boxes as they were, and the window stays
    // open.
    QVERIFY(StateOf(*form_) == before);
    QVERIFY(toolkit::qt::WindowOf(*form_)->isVisible());
}

int main(int argc, char **argv)
{
    // The application object is made before the test object and lives through qExec, so every
    // test's window runs under it.
    toolkit::Application application(argc, argv);
    TestFormActions test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestFormActions.moc"
