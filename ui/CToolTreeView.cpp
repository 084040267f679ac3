/*
 * Keeps a two-level tree in which each item carries the number to announce: -1 on the root, the
 * tool's own index on the entries below. Clicks, Enter, Space and changes of the current item end
 * in Choose, which reads that number and emits toolChosen. The constructor makes the root, so
 * Build only has to replace the root's children and can be called again.
 */
#include "ui/CToolTreeView.h"

#include <QKeyEvent>

#include "res/StringResources.h"
#include "ui/ITool.h"
#include "ui/ToolRegistry.h"
#include "ui/UiText.h"

namespace pst {
namespace {

constexpr uint32_t kRootText = 131;
constexpr int kIndexRole = Qt::UserRole;

}  // namespace

CToolTreeView::CToolTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize({16, 16});
    auto* root = new QTreeWidgetItem(this, {Q(StringResource(kRootText))});
    root->setIcon(0, QIcon(QStringLiteral(":/icons/tree-root.png")));
    root->setData(0, kIndexRole, -1);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    // A click opens the entry at once; the arrow keys only move to an entry, Enter opens it.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !m_movingByKeys) Choose(item);
    });
    // A click on the item that is already current changes nothing, so this second connection is
    // what lets it be chosen again. A click on another item reaches Choose by both connections.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Choose(item); });
}

void CToolTreeView::Build(const ToolRegistry& registry) {
    setUpdatesEnabled(false);
    QTreeWidgetItem* root = Root();
    // takeChildren only detaches the items; deleting them is left to the caller.
    qDeleteAll(root->takeChildren());
    const QIcon icon(QStringLiteral(":/icons/tree-tool.png"));
    for (int i = 0; i < registry.Count(); ++i) {
        const ITool* tool = registry.Get(i);
        auto* item = new QTreeWidgetItem(root, {Q(tool->GetName())});
        item->setIcon(0, icon);
        item->setData(0, kIndexRole, tool->GetIndex());
    }
    setUpdatesEnabled(true);
}

void CToolTreeView::ExpandRoot() { Root()->setExpanded(true); }

void CToolTreeView::SelectEntry(int index) {
    // The index is used as a position under the root, so each tool's index has to match its place
    // in the registry. child() gives null outside the range.
    QTreeWidgetItem* item = index == -1 ? Root() : Root()->child(index);
    if (!item) return;
    // Without the blocker the new current item would reach Choose and emit toolChosen.
    const QSignalBlocker blocker(this);
    setCurrentItem(item);
}

void CToolTreeView::Choose(QTreeWidgetItem* item) {
    emit toolChosen(item->data(0, kIndexRole).toInt());
}

void CToolTreeView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (QTreeWidgetItem* item = currentItem()) Choose(item);
            event->accept();
            return;
        default: {
            // The base class moves the current item inside this call, so the flag need only be set
            // around it.
            m_movingByKeys = true;
            QTreeWidget::keyPressEvent(event);
            m_movingByKeys = false;
        }
    }
}

}  // namespace pst
