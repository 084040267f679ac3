#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "download/DloadToolModel.h"
#include "download/NvBackupNote.h"
#include "logging/TextIds.h"
#include "ui/SleepInhibitor.h"
#include "ui/ToolWindow.h"

namespace Ui {
class CMV215DloadDlg;
}

namespace pst {

class MainControl;
struct DloadNotice;
struct DownloadEventRecord;

// The download tool's window: the type, its image files and their folder, the optional
// steps, and the normal and forced download with its state line and progress bar. While a
// download runs it refuses to close and keeps the PC awake.
class CMV215DloadDlg : public ToolWindow {
    Q_OBJECT

public:
    static constexpr int64_t kToolName = text_id::DLOAD_TOOL_NAME;

    CMV215DloadDlg(const std::string& configPath, QWidget* parent);
    ~CMV215DloadDlg() override;

    bool CanClose() override;
    int HandleEvent(Notification& n) override;

    const DloadToolModel& Model() const { return m_model; }

private:
    void ShowOptions();
    void SetUpFileList();
    void FillRows();
    void ApplyEnabling();
    void OnTypeChosen(int index);
    void OnChooseFolder();
    void OnOptionClicked(DloadOption clicked);
    void StartDownload(bool force);
    void OnNotice(Notification& n);
    void OnState(const DloadNotice& notice);
    void OnError(const DloadNotice& notice);
    void OnQuestion(Notification& n);
    void OnCancelled(const std::string& explanation);
    // After the finishing reset: `finish` tells the end once the status poll sees the terminal
    // in its application again, or the not-back failure after the reset wait.
    void AwaitReturn(std::function<void()> finish);
    void OnBackInApplication();
    void OnNotBack();
    void ShowResultLater(std::string text, int64_t caption, uint32_t style);
    void OnCancelClicked();
    void EndDownload();
    void ShowMissingFiles();
    // The note of a backup that waits in the terminal: of the terminal last seen, else the only
    // one kept.
    std::optional<NvBackupRecord> WaitingBackup() const;
    void ShowRestoreButton();
    void RestoreNvData();

    std::unique_ptr<Ui::CMV215DloadDlg> m_ui;
    std::string m_configPath;
    DloadToolModel m_model;
    SleepInhibitor m_sleep;
    bool m_declined = false;            // the last question was answered No
    std::optional<uint32_t> m_lastEsn;  // of the terminal the status poll saw last
    QTimer m_returnTimer;               // the reset wait, while the end waits for the terminal
    std::function<void()> m_onReturn;   // set while the end waits for the terminal
};

}  // namespace pst
