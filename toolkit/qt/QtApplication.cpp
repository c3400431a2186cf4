// The application: Qt's, with the program's icon, the classic style and Qt's
// own translations; and its message loop.
#include "Backend.h"
#include "QtNative.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include "nolvzip.xpm"

namespace toolkit {

namespace {

std::unique_ptr<QApplication> &TheApplication()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

} // namespace

bool qt::LoadToolkitTranslations(const QLocale &locale)
{
    // Lives as long as the application; a second call replaces the first.
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    auto *candidate = new QTranslator(qApp);
    if (!candidate->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

void backend::StartApplication(int &argc, char **argv)
{
    TheApplication() = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap(nolvzip_xpm)));
    // The layout counts a group box's fields from its outer corner with the
    // caption on the frame line; Fusion draws the frame below the caption,
    // through the fields, while the classic style draws it as designed.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
    qt::LoadToolkitTranslations(QLocale::system());
}

void backend::EndApplication()
{
    TheApplication().reset();
}

int backend::RunMessageLoop()
{
    return QApplication::exec();
}

} // namespace toolkit
