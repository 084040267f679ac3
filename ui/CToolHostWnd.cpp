#include "ui/CToolHostWnd.h"

#include <QPainter>

#include "ui/ToolRegistry.h"

namespace pst {

CToolHostWnd::CToolHostWnd(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void CToolHostWnd::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(kBackground));
    }
    QFrame::paintEvent(event);
}

void CToolHostWnd::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ToolRegistry* registry = ToolRegistry::Existing();
    if (registry && registry->Parent() == this) registry->CenterCurrent();
}

}  // namespace pst
