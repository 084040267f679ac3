#pragma once

#include <QTreeWidget>

namespace pst {

class ToolRegistry;

// The "Tool list" tree: a bold root and one entry per registered tool; choosing an entry (a
// click, or the arrow keys and Enter) asks for that tool (the root for none).
class CToolTreeView : public QTreeWidget {
    Q_OBJECT

public:
    explicit CToolTreeView(QWidget* parent = nullptr);

    // Fills the tree from the registry, in registration order.
    void Build(const ToolRegistry& registry);
    void ExpandRoot();
    // Selects the entry of a tool index (-1: the root) without asking for the tool again.
    // Nothing is selected when there is no such entry.
    void SelectEntry(int index);
    QTreeWidgetItem* Root() const { return topLevelItem(0); }

signals:
    // The user chose an entry: a tool index, or -1 for the root.
    void toolChosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(QTreeWidgetItem* item);

    bool m_movingByKeys = false;
};

}  // namespace pst
