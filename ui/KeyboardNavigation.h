#pragma once

#include <initializer_list>

class QAbstractItemView;
class QWidget;

namespace pst {

// The next (or previous) control after `from` in its window's Tab order that takes the focus
// by Tab, outside `from` itself; null when there is none.
QWidget* NextTabStop(QWidget* from, bool forward);

// The first control inside `area` that takes the focus by Tab; null when there is none.
QWidget* FirstTabStop(QWidget* area);

// Tab reaches `controls`, in their order, right after the last control inside `area`: a row of
// buttons under pages that were filled after the row was made.
void PlaceAfterInTabOrder(QWidget& area, std::initializer_list<QWidget*> controls);

// Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab move from the view to the neighbouring control
// instead of walking its cells; the arrow keys move within it.
void LetTabLeave(QAbstractItemView& view);

}  // namespace pst
