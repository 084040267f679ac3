/*
 * Keeps the canvas as large as the visible area or the shown tool windows, whichever is larger.
 * Event filters on the canvas and its child widgets, together with the area's own resizing, lead
 * to FitCanvas, which then has the registry centre the current tool.
 */
#include "ui/CToolHostWnd.h"

#include <QChildEvent>
#include <QEvent>

#include "ui/PaletteColours.h"
#include "ui/ToolRegistry.h"

namespace pst {

CToolHostWnd::CToolHostWnd(QWidget* parent) : QScrollArea(parent), m_canvas(new QWidget) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, PaletteGrey(grey, QPalette::Window, kBackground));
    for (QWidget* area : {static_cast<QWidget*>(viewport()), m_canvas}) {
        area->setPalette(grey);
        area->setAutoFillBackground(true);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Otherwise the scroll area would size the canvas itself.
    setWidgetResizable(false);
    setWidget(m_canvas);
    m_canvas->installEventFilter(this);
}

bool CToolHostWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_canvas) {
        if (event->type() == QEvent::ChildAdded) {
            // The child may still be under construction here, so it is only watched; its later
            // Show event does the fitting.
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::ChildRemoved) {
            FitCanvas();
        }
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
               event->type() == QEvent::Hide) {
        FitCanvas();
    }
    return QScrollArea::eventFilter(watched, event);
}

void CToolHostWnd::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitCanvas();
}

void CToolHostWnd::FitCanvas() {
    // A viewport of 800 by 600 and a window of 1000 by 400 give a canvas of 1000 by 600.
    QSize size = viewport()->size();
    for (const QWidget* window : m_canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!window->isHidden()) size = size.expandedTo(window->size());
    m_canvas->resize(size);
    ToolRegistry* registry = ToolRegistry::Existing();
    if (registry && registry->Parent() == m_canvas) registry->CenterCurrent();
}

}  // namespace pst
