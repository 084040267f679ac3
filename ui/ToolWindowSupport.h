#pragma once

#include <cstdint>

class QObject;
class QWidget;

namespace pst {

// Operation-log lines of a tool window: text 10004 (opened) and 10005 (closed) used as
// formats with the tool's name.
void LogToolOpened(int64_t nameText);
void LogToolClosed(int64_t nameText);

// Fixes the window at its form's size, grown to what its contents need with this font.
void FixToolWindowSize(QWidget& window);

// Asks the tool registry to select no tool once the current event is done: the window that
// asks is deleted by it, so it must not be inside one of its own handlers then. Dropped when
// `window` goes first.
void SelectNoToolLater(QObject* window);

}  // namespace pst
