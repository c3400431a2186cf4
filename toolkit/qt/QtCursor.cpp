// The application-wide cursor: the core's stack as Qt's override cursors.
#include "Backend.h"

#include <QApplication>

namespace toolkit::backend {

void PushCursor(Cursor cursor)
{
    QApplication::setOverrideCursor(cursor == Cursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

void PopCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace toolkit::backend
