/*
 * Finds and changes Tab stops by walking Qt's focus chain, the ring that links the widgets of a
 * window. NextTabStop and FirstTabStop search it with TakesTabFocus, PlaceAfterInTabOrder relinks
 * it, and LetTabLeave installs a filter that uses NextTabStop to move the focus out of an item
 * view.
 */
#include "ui/KeyboardNavigation.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace pst {
namespace {

bool TakesTabFocus(const QWidget* widget) {
    // The whole TabFocus mask is compared, so a click-only policy fails. A widget with a focus
    // proxy is passed over because it would hand the focus on to another widget.
    return widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

// Moves the focus out of the view it watches on the Tab keys.
class TabLeaver : public QObject {
public:
    explicit TabLeaver(QAbstractItemView& view) : QObject(&view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab;
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier.
        const bool backTab =
            key->key() == Qt::Key_Backtab || (tab && (key->modifiers() & Qt::ShiftModifier));
        if (!tab && !backTab) return QObject::eventFilter(watched, event);
        if (QWidget* next = NextTabStop(&m_view, !backTab)) next->setFocus(Qt::TabFocusReason);
        // The key is swallowed even when no other stop exists, so the view does not act on it.
        return true;
    }

private:
    QAbstractItemView& m_view;
};

}  // namespace

QWidget* NextTabStop(QWidget* from, bool forward) {
    QWidget* candidate = from;
    for (;;) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // The chain is a ring; being back at the start means that no widget qualified.
        if (!candidate || candidate == from) return nullptr;
        if (candidate->window() != from->window() || from->isAncestorOf(candidate)) continue;
        if (TakesTabFocus(candidate)) return candidate;
    }
}

QWidget* FirstTabStop(QWidget* area) {
    if (!area) return nullptr;
    for (QWidget* candidate = area->nextInFocusChain(); candidate && candidate != area;
         candidate = candidate->nextInFocusChain()) {
        if (area->isAncestorOf(candidate) && TakesTabFocus(candidate)) return candidate;
    }
    return nullptr;
}

void LetTabLeave(QAbstractItemView& view) {
    view.setTabKeyNavigation(false);
    // The view is the filter's parent and deletes it.
    view.installEventFilter(new TabLeaver(view));
}

void PlaceAfterInTabOrder(QWidget& area, std::initializer_list<QWidget*> controls) {
    // If the area has no descendants in the chain, the controls follow the area itself.
    QWidget* previous = &area;
    for (QWidget* w = area.nextInFocusChain(); w && w != &area; w = w->nextInFocusChain())
        if (area.isAncestorOf(w)) previous = w;
    for (QWidget* control : controls) {
        // Each control becomes the anchor of the next: for A and B the links are last-A, then A-B.
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace pst
