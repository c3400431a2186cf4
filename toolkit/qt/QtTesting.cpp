// The tests' look at the Qt backend's widgets.
#include "Look.h"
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
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace toolkit::testing {

namespace {

QWidget *W(const Form &form, const char *name)
{
    // Callers below use the result directly, so they expect a name the form has built.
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
    // Reached only for a value outside the enum.
    return Qt::Key_unknown;
}

Rect ToRect(const QRect &r)
{
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

Rect Geometry(const Form &form, const char *name)
{
    // geometry() counts from the parent widget that Build made from the design's parent, so it
    // compares directly with the design's numbers.
    return ToRect(W(form, name)->geometry());
}

Rect InClient(const Form &form, const char *name)
{
    QWidget *widget = W(form, name);
    // This maps the widget's corner through its ancestors, the content widget included. Once the
    // area has scrolled, the result moves by the scroll offset.
    return ToRect(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
}

std::string ParentOf(const Form &form, const char *name)
{
    const ComponentDesign *design = form.Design().Find(name);
    QWidget *widget = W(form, name);
    // Qt moves a page into the tab widget's inner stack, so its parentWidget is no design
    // component. Instead the page must be a tab of its designed page control.
    if (design && design->kind == Kind::Page) {
        auto *pages = qobject_cast<QTabWidget *>(W(form, design->parent));
        return pages && pages->indexOf(widget) >= 0 ? design->parent : "";
    }
    // A top-level component's parent is the content widget, which is not in the map, so it gives
    // "".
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
    // A page is a plain QWidget and matches none of the casts above, so it lands here, as does any
    // widget they miss.
    return Kind::Page;
}

bool IsEnabled(const Form &form, const char *name)
{
    return W(form, name)->isEnabled();
}

namespace look {

namespace {
QTabWidget *Tabs(const Form &form, const char *pageControl)
{
    return qobject_cast<QTabWidget *>(W(form, pageControl));
}
} // namespace

// Tabs were added in the pages' tab order, so `page` is the design's tabOrder of the page.
std::string TabText(const Form &form, const char *pageControl, int page)
{
    return qt::FromQt(Tabs(form, pageControl)->tabText(page));
}

int SelectedTab(const Form &form, const char *pageControl)
{
    return Tabs(form, pageControl)->currentIndex();
}

void SelectTab(const Form &form, const char *pageControl, int page)
{
    Tabs(form, pageControl)->setCurrentIndex(page);
}

int TextWidth(const Form &form, const char *name, const std::string &text)
{
    return W(form, name)->fontMetrics().horizontalAdvance(qt::ToQt(text));
}

int CheckBoxWidth(const Form &form, const char *name)
{
    // The size hint holds the indicator, the gap and the caption as the style measures them.
    return W(form, name)->sizeHint().width();
}

} // namespace look

int LineHeight(const Form &form, const char *name)
{
    // QFontMetrics::height is ascent plus descent.
    return W(form, name)->fontMetrics().height();
}

std::string FontFamily(const Form &form, const char *name)
{
    // QFontInfo reports the font actually matched; with BuildForm's substitution in place, that
    // may be Liberation Sans rather than the design's family.
    return qt::FromQt(QFontInfo(W(form, name)->font()).family());
}

int FontPixelHeight(const Form &form, const char *name)
{
    return QFontInfo(W(form, name)->font()).pixelSize();
}

bool IsDefaultButton(const Form &form, const char *name)
{
    auto *button = qobject_cast<QPushButton *>(W(form, name));
    // Every button BuildForm makes has auto-default off, so only isDefault can make this true for
    // them.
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
    // Resizing posts layout work; handling it now lets the scroll bars' visibility follow before a
    // test reads it.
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
    // Each bar's maximum scrolls its direction to the far end.
    for (QScrollBar *bar : {form.native().scrollArea->horizontalScrollBar(), form.native().scrollArea->verticalScrollBar()})
        bar->setValue(bar->maximum());
    ProcessEvents();
}

std::string Focus(const Form &form)
{
    // This walks up from the focused widget to the nearest named ancestor. A page control's inner
    // tab bar, for example, reports the page control.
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
    // The key goes to whichever widget has the application's focus. QTest delivers it
    // synchronously.
    QTest::keyClick(QApplication::focusWidget(), QtKey(key));
}

void TypeText(const Form &, const std::string &text)
{
    QWidget *focus = QApplication::focusWidget();
    // The whole text is selected first, so typing replaces it, and an empty text becomes one
    // Delete that clears it.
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

namespace {

// Input from another thread reaches the window's queue as one queued call that
// hands the events over on the window's thread, in the order they were posted.
// The events are made there too: making a mouse event updates the pointing
// device's state, which the window's thread reads and writes as it delivers
// input, and a widget may only be looked at on its own thread.
void QueueInput(QWidget *widget, std::function<void(QWidget *)> send)
{
    // A queued call with the widget as context runs on the widget's thread, in the order the calls
    // were posted.
    QMetaObject::invokeMethod(widget, [widget, send = std::move(send)] { send(widget); }, Qt::QueuedConnection);
}

} // namespace

void PostClick(const Form &form, const char *name)
{
    QueueInput(W(form, name), [](QWidget *widget) {
        const QPointF centre = QRectF(QPointF(0, 0), QSizeF(widget->size())).center();
        const QPointF global = centre; // not used by the buttons
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The press carries the left button among the held buttons and the release carries
            // none, as a real click does.
            QMouseEvent event(type, centre, global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        }
    });
}

void PostKey(const Form &form, const char *name, Key key)
{
    QueueInput(W(form, name), [key](QWidget *widget) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Space carries its text as a real key press does; the other keys here carry none.
            QKeyEvent event(type, QtKey(key), Qt::NoModifier, key == Key::Space ? QStringLiteral(" ") : QString());
            QCoreApplication::sendEvent(widget, &event);
        }
    });
}

bool RunOnWindowThread(const Form &form, const std::function<void()> &job)
{
    // Once the caller stops waiting, the job must not run any more: what it
    // refers to may be gone by then.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false, abandoned = false;
    };
    // Shared, so the handover outlives this call when the job is still queued after the wait gives
    // up.
    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(qt::WindowOf(form), [job, handover] {
        // The job runs under the lock, so the waiting side cannot mark the handover abandoned
        // while the job is running.
        std::lock_guard<std::mutex> lock(handover->mutex);
        if (handover->abandoned)
            return;
        job();
        handover->ran = true;
        handover->changed.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(handover->mutex);
    // Only a guard against a window that never answers.
    handover->changed.wait_for(lock, std::chrono::seconds(60), [&] { return handover->ran; });
    // This is set under the lock, so a job reaching the window's thread after a timeout returns
    // without running.
    handover->abandoned = !handover->ran;
    return handover->ran;
}

void ProcessEvents()
{
    // Posted events are delivered first; then the rest of the pending work is handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void ProcessQueued(const Form &form)
{
    bool reached = false;
    // The marker joins the window thread's queue behind everything already posted there. The loop
    // below waits for events until the marker has run, which needs this call on the window's
    // thread.
    QMetaObject::invokeMethod(qt::WindowOf(form), [&reached] { reached = true; }, Qt::QueuedConnection);
    while (!reached)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace toolkit::testing
