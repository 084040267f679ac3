/*
 * Holds the override cursor for a scope and builds a TerminalAccess from the running application.
 */
#include "ui/TerminalAccess.h"

#include <QApplication>

#include "ui/CToolApp.h"

namespace pst {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

TerminalAccess TerminalAccess::OfApp(CToolApp& app) {
    // The callback captures app by reference, so app must outlive the result and its copies.
    return TerminalAccess(app.Control(), app.Dispatcher(),
                          [&app](int result) { app.ShowResultCode(result); });
}

}  // namespace pst
