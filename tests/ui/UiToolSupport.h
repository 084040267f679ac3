#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "ui/CMainFrame.h"
#include "ui/Tool.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindow.h"

namespace pst::test {

// What the test tools' windows saw.
struct ToolLog {
    int windowsMade = 0;
    QStringList events;  // "type:value" per HandleEvent
};

// A tool window whose close rule and event handling a test steers.
class TestToolWindow : public ToolWindow {
public:
    TestToolWindow(QWidget* parent, ToolLog& log, const bool& refuseClose, const bool& busy)
        : ToolWindow(parent), m_log(log), m_refuseClose(refuseClose), m_busy(busy) {
        resize(200, 120);
    }
    bool CanClose() override { return !m_refuseClose; }
    bool IsBusy() const override { return m_busy; }
    int HandleEvent(Notification& n) override;

private:
    ToolLog& m_log;
    const bool& m_refuseClose;
    const bool& m_busy;
};

// Four tools like the standard ones, with test windows; tool `failing` cannot make its window.
struct TestTools {
    ToolLog log;
    bool refuseClose = false;
    bool busy = false;  // as a window whose terminal sequence runs

    std::vector<ToolDefinition> Definitions(int failing = -1);
};

// Chooses a tool in the main window's tree; -1 chooses the root.
void ChooseTool(CMainFrame& frame, int index);

// Chooses a tool and returns its window, null when none opened.
template <typename W>
W* OpenToolWindow(CMainFrame& frame, int index) {
    ChooseTool(frame, index);
    ITool* tool = ToolRegistry::Existing()->Current();
    return tool ? dynamic_cast<W*>(tool->GetWindow()) : nullptr;
}

}  // namespace pst::test
