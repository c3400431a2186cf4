// The Qt backend's own state behind the toolkit's classes, for the backend's
// sources and for the tests that look at the widgets themselves.
#pragma once

#include "Toolkit.h"

#include <QFileDialog>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace toolkit {

struct Form::Native {
    std::unique_ptr<QWidget> window;
    QScrollArea *scrollArea = nullptr;
    std::map<std::string, QWidget *, std::less<>> widgets;
};

struct OpenDialog::Native {
    Form *owner = nullptr;
    const char *name = "";
    QPointer<QFileDialog> dialog;
};

namespace qt {

inline QString ToQt(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string FromQt(const QString &text)
{
    return text.toStdString();
}

// The widget that realises the component `name`; null when there is none.
QWidget *WidgetOf(const Form &form, std::string_view name);
QWidget *WindowOf(const Form &form);
// The dialog that realises `dialog`, made on first use.
QFileDialog *DialogOf(const OpenDialog &dialog);

// Qt's own translations for `locale`, so that the file dialog speaks the
// user's language. Returns whether a translation was found.
bool LoadToolkitTranslations(const class QLocale &locale);

} // namespace qt
} // namespace toolkit
