#pragma once

#include <memory>
#include <string>

#include "logging/PortSettingsModel.h"
#include "logging/TextIds.h"
#include "ui/ToolWindow.h"

class QComboBox;

namespace Ui {
class CPortSettingsDlg;
}

namespace pst {

// The port settings tool's window: data card or serial port, the port and its baud rate.
// Apply stores them in [PORTSET] and has the link reopened with them.
class CPortSettingsDlg : public ToolWindow {
    Q_OBJECT

public:
    static constexpr int64_t kToolName = text_id::PORTSET_TOOL_NAME;

    CPortSettingsDlg(const std::string& configPath, QWidget* parent);
    ~CPortSettingsDlg() override;

    bool CanClose() override;
    const PortSettingsModel& Model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void Fill(QComboBox* box, const QStringList& items, int selected);
    PortSelection Selection() const;
    void UpdateSerialBoxes();
    void OnApply();
    void OnCancel();
    // Writes and reconnects; false when the settings were not stored or the link did not
    // reopen (the window says why).
    bool PortApply();

    std::unique_ptr<Ui::CPortSettingsDlg> m_ui;
    PortSettingsModel m_model;
};

}  // namespace pst
