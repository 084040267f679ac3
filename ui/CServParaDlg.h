#pragma once

#include <array>
#include <memory>
#include <string>

#include "servpara/TableTransfer.h"
#include "ui/TerminalAccess.h"
#include "ui/ToolWindow.h"

namespace Ui {
class CServParaDlg;
}

namespace pst {

class CSequenceBar;
class IServParaPage;
class SequenceRunner;
class CNamSetPage;
class CMipPage;
class COthersPage;

// The service parameter tool's window: the "NAM", "MIP" and "Others" pages on their tabs, the
// SPC, and the buttons that act on the page of the selected tab. Each page loads the working
// parameter file when the window opens, and the window stores all pages into it when it closes.
class CServParaDlg : public ToolWindow {
    Q_OBJECT

public:
    // `paramPath` is the working parameter file.
    CServParaDlg(const TerminalAccess& access, std::string paramPath, QWidget* parent);
    ~CServParaDlg() override;
    // The tool's window on the application's terminal and working parameter file.
    static std::unique_ptr<ToolWindow> Make(QWidget* parent);

    // Saves the three pages into the working parameter file; when that fails the technician
    // chooses whether the window closes all the same.
    bool CanClose() override;
    // While a terminal sequence runs the window stays open and the link as it is.
    bool IsBusy() const override;
    // The status poll's result (200) updates the buttons.
    int HandleEvent(Notification& n) override;

private:
    IServParaPage& CurrentPage() const;
    void UpdateButtons();
    void OnTabChanged();
    void OnRead();
    void OnWrite();
    void OnReset();
    void OnImport();
    void OnExport();
    void OnQuit();
    void OnSequenceRunning(bool running);

    // Busy for the life of an action: every button is disabled.
    class BusyScope {
    public:
        explicit BusyScope(CServParaDlg& window);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CServParaDlg& m_window;
    };

    std::unique_ptr<Ui::CServParaDlg> m_ui;
    CSequenceBar* m_sequenceBar = nullptr;
    std::unique_ptr<SequenceRunner> m_sequences;
    TerminalAccess m_access;
    TableTransfer m_table;
    std::string m_paramPath;
    CNamSetPage* m_namSet = nullptr;
    CMipPage* m_mip = nullptr;
    COthersPage* m_others = nullptr;
    std::array<IServParaPage*, 3> m_pages{};
    bool m_busy = false;
};

}  // namespace pst
