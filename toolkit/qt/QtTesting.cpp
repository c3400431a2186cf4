// The tests' look at the Qt backend's widgets.
#include "QtNative.h"
#include "Testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <future>

namespace toolkit::testing {

namespace {

QWidget *W(const Form &form, const char *name)
{
    return qt::WidgetOf(form, name);
}

Qt::Key QtKey(Key key)
{
    switch (key) {
    case Key::Tab: return Qt::Key_Tab;
    case Key::Return: return Qt::Key_Return;
    case Key::Enter: return Qt::Key_Enter;
    case Key::Escape: return Qt::Key_Escape;
    case Key::Space: return Qt::Key_Space;
    case Key::Delete: return Qt::Key_Delete;
    }
    return Qt::Key_unknown;
}

Rect ToRect(const QRect &r)
{
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

Rect Geometry(const Form &form, const char *name)
{
    return ToRect(W(form, name)->geometry());
}

Rect InClient(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    return ToRect(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
}

std::string ParentOf(const Form &form, const char *name)
{
    const ComponentDesign *design = form.Design().Find(name);
    QWidget *widget = W(form, name);
    if (design && design->kind == Kind::Page) {
        auto *pages = qobject_cast<QTabWidget *>(W(form, design->parent));
        return pages && pages->indexOf(widget) >= 0 ? design->parent : "";
    }
    for (const auto &[candidate, parent] : form.native().widgets)
        if (parent == widget->parentWidget())
            return candidate;
    return "";
}

Kind KindOf(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    if (qobject_cast<QTabWidget *>(widget))
        return Kind::PageControl;
    if (qobject_cast<QLabel *>(widget))
        return Kind::Label;
    if (qobject_cast<QLineEdit *>(widget))
        return Kind::Edit;
    if (qobject_cast<QCheckBox *>(widget))
        return Kind::CheckBox;
    if (qobject_cast<QPushButton *>(widget))
        return Kind::Button;
    if (qobject_cast<QGroupBox *>(widget))
        return Kind::GroupBox;
    return Kind::Page;
}

bool IsEnabled(const Form &form, const char *name)
{
    return W(form, name)->isEnabled();
}

std::string Caption(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    if (KindOf(form, name) == Kind::Page) {
        auto *pages = qobject_cast<QTabWidget *>(W(form, form.Design().Find(name)->parent));
        return qt::FromQt(pages->tabText(pages->indexOf(widget)));
    }
    return Component(const_cast<Form &>(form), name).Text();
}

int CaptionWidth(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    if (qobject_cast<QCheckBox *>(widget))
        return widget->sizeHint().width(); // the box and its gap count too
    if (qobject_cast<QLabel *>(widget))
        return widget->width();
    return widget->fontMetrics().horizontalAdvance(qt::ToQt(Caption(form, name)));
}

int LineHeight(const Form &form, const char *name)
{
    return W(form, name)->fontMetrics().height();
}

std::string FontFamily(const Form &form, const char *name)
{
    return qt::FromQt(QFontInfo(W(form, name)->font()).family());
}

int FontPixelHeight(const Form &form, const char *name)
{
    return QFontInfo(W(form, name)->font()).pixelSize();
}

bool IsDefaultButton(const Form &form, const char *name)
{
    auto *button = qobject_cast<QPushButton *>(W(form, name));
    return button && (button->isDefault() || button->autoDefault());
}

std::string WindowCaption(const Form &form)
{
    return qt::FromQt(qt::WindowOf(form)->windowTitle());
}

Rect WindowClient(const Form &form)
{
    QWidget *window = qt::WindowOf(form);
    return {window->pos().x(), window->pos().y(), window->width(), window->height()};
}

bool HasIcon(const Form &form)
{
    return !qt::WindowOf(form)->windowIcon().isNull();
}

void ResizeClient(const Form &form, int width, int height)
{
    qt::WindowOf(form)->resize(width, height);
    ProcessEvents();
}

bool HorizontalScrollBar(const Form &form)
{
    return form.native().scrollArea->horizontalScrollBar()->isVisible();
}

bool VerticalScrollBar(const Form &form)
{
    return form.native().scrollArea->verticalScrollBar()->isVisible();
}

void ScrollToEnd(const Form &form)
{
    for (QScrollBar *bar : {form.native().scrollArea->horizontalScrollBar(), form.native().scrollArea->verticalScrollBar()})
        bar->setValue(bar->maximum());
    ProcessEvents();
}

namespace {
QTabWidget *Pages(const Form &form)
{
    for (const ComponentDesign &c : form.Design().components)
        if (c.kind == Kind::PageControl)
            return qobject_cast<QTabWidget *>(W(form, c.name));
    return nullptr;
}
} // namespace

int CurrentPage(const Form &form)
{
    return Pages(form)->currentIndex();
}

void ShowPage(const Form &form, int page)
{
    Pages(form)->setCurrentIndex(page);
}

std::string Focus(const Form &form)
{
    for (QWidget *focus = QApplication::focusWidget(); focus; focus = focus->parentWidget())
        for (const auto &[name, widget] : form.native().widgets)
            if (widget == focus)
                return name;
    return "";
}

void SetFocus(const Form &form, const char *name)
{
    W(form, name)->setFocus();
}

void PressKey(const Form &, Key key)
{
    QTest::keyClick(QApplication::focusWidget(), QtKey(key));
}

void TypeText(const Form &, const std::string &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        edit->selectAll();
    if (text.empty())
        QTest::keyClick(focus, Qt::Key_Delete);
    else
        QTest::keyClicks(focus, qt::ToQt(text));
}

void Click(const Form &form, const char *name)
{
    QTest::mouseClick(W(form, name), Qt::LeftButton);
}

void PostClick(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    const QPointF centre = QRectF(QPointF(0, 0), QSizeF(widget->size())).center();
    const QPointF global = centre; // not used by the buttons
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(widget, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
}

void PostKey(const Form &form, const char *name, Key key)
{
    QWidget *widget = W(form, name);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(widget, new QKeyEvent(type, QtKey(key), Qt::NoModifier,
                                                          key == Key::Space ? QStringLiteral(" ") : QString()));
}

bool RunOnWindowThread(const Form &form, const std::function<void()> &job)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    QMetaObject::invokeMethod(qt::WindowOf(form), [job, done] {
        job();
        done->set_value();
    }, Qt::QueuedConnection);
    // Only a guard against a window that never answers.
    return ran.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

void ProcessEvents()
{
    // Made here, on the window's thread, before any input is posted from another.
    QPointingDevice::primaryPointingDevice();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace toolkit::testing
