#pragma once

#include <QWidget>
#include <cstdint>

#include "CoreCode/Notification.h"

namespace pst {

// The window of a tool, a child of the tool host. Each tool window derives from it and
// brings its own close rule and its handling of the main control's notifications.
class ToolWindow : public QWidget {
    Q_OBJECT

public:
    explicit ToolWindow(QWidget* parent = nullptr) : QWidget(parent) {}

    // The window's close rule: false keeps it open (it says why itself).
    virtual bool CanClose() { return true; }
    // A terminal sequence of the window runs: the link must stay as it is until it ends.
    virtual bool IsBusy() const { return false; }
    // Notifications 200 and 201, on the GUI thread; a question's answer goes into `n.answer`.
    virtual int HandleEvent(Notification& n) {
        (void)n;
        return 0;
    }

    void SetToolIndex(int index) { m_toolIndex = index; }
    int ToolIndex() const { return m_toolIndex; }

private:
    int m_toolIndex = -1;
};

}  // namespace pst
