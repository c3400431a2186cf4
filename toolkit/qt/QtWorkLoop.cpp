// The loop that runs while work runs: the windows stay alive and the user's
// input is dropped.
#include "Backend.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

namespace toolkit::backend {

namespace {

// Swallows the user's input to every object while installed.
class InputSwallower : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        case QEvent::Close:
            // The user closing the window; the program's own closes are not spontaneous.
            return event->spontaneous();
        default:
            return false;
        }
    }
};

} // namespace

struct WorkLoop::Native {
    InputSwallower swallower;
    QEventLoop loop;
};

WorkLoop::WorkLoop() : native_(std::make_unique<Native>())
{
    qApp->installEventFilter(&native_->swallower);
}

WorkLoop::~WorkLoop()
{
    qApp->removeEventFilter(&native_->swallower);
}

bool WorkLoop::CanWait() const
{
    return true;
}

void WorkLoop::Wake()
{
    // Queued: the loop may not be running yet, and it lives on the window's thread.
    QEventLoop *loop = &native_->loop;
    QMetaObject::invokeMethod(loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
}

void WorkLoop::Run(const std::function<void()> &woken)
{
    native_->loop.exec();
    woken();
    // Input that reached the queue meanwhile is handled here, and swallowed too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace toolkit::backend
