#pragma once

#include <memory>

#include "logging/LogSettingsModel.h"
#include "logging/TextIds.h"
#include "ui/ToolWindow.h"

namespace Ui {
class CLogSettingsDlg;
}

namespace pst {

// The log settings tool's window: the log folder, what the trace log records, how many and
// how large trace logs may grow and how long operation logs stay. Apply hands the settings to
// the logger and offers to delete the logs they make surplus.
class CLogSettingsDlg : public ToolWindow {
    Q_OBJECT

public:
    static constexpr int64_t kToolName = text_id::LOGSET_TOOL_NAME;

    explicit CLogSettingsDlg(QWidget* parent);
    ~CLogSettingsDlg() override;

    bool CanClose() override;
    const LogSettingsModel& Model() const { return m_model; }

private:
    void ShowFields();
    LogSettingsFields Collect() const;
    void OnChooseFolder();
    void OnApply();
    void OnCancel();
    // False when the folder is empty (the window says so).
    bool ApplyChanges();

    std::unique_ptr<Ui::CLogSettingsDlg> m_ui;
    LogSettingsModel m_model;
};

}  // namespace pst
