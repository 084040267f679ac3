#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CoreCode/TerminalStateMonitor.h"
#include "download/DloadConfig.h"
#include "download/DloadTask.h"
#include "download/ImageFile.h"
#include "download/ImageSet.h"
#include "logging/TextIds.h"

namespace pst {

// Pauses of the download around the terminal's own time; tests shorten them. The time-outs of
// the exchanges are the protocol's and stay as they are.
struct DloadTaskTiming {
    uint32_t stateRoundMs = 1000;  // between two looks at the terminal's mode
    uint32_t modeChangeMs = 1500;  // after the terminal answered a mode change
    uint32_t ackWaitMs = 1000;     // one wait for a boot-loader packet's acknowledgement
};

// Asks the user a Yes/No question by text numbers, on the download worker thread; true for Yes.
using DloadQuestion = std::function<bool(uint32_t text, uint32_t caption)>;

// The download of the fixed-wireless terminal: checks the images and the terminal, backs up
// its NV data, sends the images to its boot loader, resets it, checks the versions it reports
// and restores the backup. The protocol operations throw the task's codes.
class FwtDloadTask : public DloadTask {
public:
    // Texts of the operation log and of the backup question.
    static constexpr uint32_t kCaptionInformation = text_id::CAPTION_INFORMATION;
    static constexpr uint32_t kTextAskNoBackup = text_id::DLOAD_ASK_NO_BACKUP;
    static constexpr uint32_t kTextBackupFailed = text_id::DLOAD_BACKUP_FAILED;
    static constexpr uint32_t kTextBackupDone = text_id::DLOAD_BACKUP_DONE;
    static constexpr uint32_t kTextRestoreFailed = text_id::DLOAD_RESTORE_FAILED;
    static constexpr uint32_t kTextRestoreDone = text_id::DLOAD_RESTORE_DONE;
    static constexpr uint32_t kTextCleanDone = text_id::DLOAD_CLEAN_DONE;
    static constexpr uint32_t kTextCleanNoAnswer = text_id::DLOAD_CLEAN_NO_ANSWER;
    static constexpr uint32_t kTextRestoreNoAnswer = text_id::DLOAD_RESTORE_NO_ANSWER;
    static constexpr uint32_t kTextConfigProblem = text_id::DLOAD_CONFIG_PROBLEM;

    // Without a question handler the backup question is answered No.
    explicit FwtDloadTask(DloadTaskTiming timing = {}, DloadQuestion askUser = {});
    ~FwtDloadTask() override;

    bool Init(HdlcLink* link, IDloadListener* listener) override;
    bool LoadConfig(const std::string& configPath, bool force) override;
    const DloadConfig& Config() const { return m_config; }

    // The exchanges with the terminal. A boot-loader packet that is not acknowledged fails
    // the run with `what` (the packet and its image) and what the terminal answered.
    void SendBootPacket(std::span<const uint8_t> packet, const std::string& what);
    void ResetTerminal();
    void ChangeMode(uint16_t mode);
    void SwitchToDownloadMode();
    bool QueryAppVersion(std::string& software, std::string& hardware);
    bool QueryOtherVersion(std::string& version);
    bool BackupNv();
    // The ESN from the terminal's status; false when it did not tell.
    bool QueryEsn(uint32_t& esn);
    void RestoreNv();
    void CleanBackup();
    void RebuildEfs();

    // The notice's text for an image name: its last characters when it is too long.
    static std::string NoticeName(const std::string& fileName);

    bool TerminalRestarted() const override { return m_terminalRestarted; }

protected:
    void StepPrepare() override;
    void StepBackup() override;
    void StepTransfer() override;
    void StepReset() override;
    void StepVerify() override;
    void StepRestore() override;
    void OnFailed() override;
    void OnCancelled() override;
    void OnFinished() override;

private:
    // Runs a step's work unless a cancel came first; a thrown code becomes the task's error.
    template <typename Work>
    void Step(Work&& work);
    void ThrowIfCancelled() const;

    void CheckImages();
    // 1206 naming the image, then the check's failure 1207, both with the whole explanation.
    [[noreturn]] void FailImage(const DloadFileEntry& entry, std::string message);
    // 0xFFFFFFFF naming the image file and why it cannot be opened.
    [[noreturn]] void FailNotOpened(const std::string& path);
    // 1203 with the terminal's mode and the way out of it.
    [[noreturn]] void FailNotNormalMode();
    // The state the terminal is left in after a failure, as words with the way back.
    std::string TerminalOutlook();
    // Restores a backup made in this run when the terminal runs its application again, and
    // says what became of the NV data.
    std::string SettleNvData();
    std::string ExplainEnd(std::string cause);
    bool LineLost() const;
    void EnterDownloadMode();
    void WaitForTerminalState(int wanted, int rounds);
    void RefreshTerminalState();
    void SendImage(const DloadFileEntry& entry, uint16_t checkedCrc, bool last);
    void ComputeProgressTotal();
    void AskSameVersion();
    // Whether the terminal's other images carry the images' version already (or there are none).
    bool OtherImagesCurrent();
    // 1212 when the terminal holds a backup of an earlier run that was never restored.
    void CheckNoUnrestoredBackup();
    void KeepBackupNote();
    void ForgetBackupNote();
    // Sends a request of the maker's subsystem and takes its answer, up to `tries` times;
    // false when no answer came.
    bool MakerExchange(uint16_t command, std::span<const uint8_t> payload,
                       std::span<uint8_t> answer, uint32_t timeoutMs, int tries);
    std::string ImagePath(const DloadFileEntry& entry) const;

    DloadTaskTiming m_timing;
    DloadQuestion m_askUser;
    DloadConfig m_config;
    uint64_t m_progressTotal = 0;
    uint64_t m_progressDone = 0;
    int m_terminalState = 0;
    ImageSet m_images;  // what the checked images say of the terminal they are for
    TerminalStateMonitor m_monitor;
    // What this run found and did, reset at the start of each run.
    struct RunState {
        bool backupMade = false;             // the terminal's NV data was backed up
        bool finishingResetPending = false;  // the terminal is still to be reset at the end
        // What this run did to the terminal, for the words of its end.
        bool leftApplication = false;    // it was switched into (or was in) its boot loader
        bool backInApplication = false;  // it came back to its application after the images
        bool restorePending = false;     // a backup of this run that was not restored yet
        bool settling = false;           // the end of a run talks to the terminal, cancel or not
        bool upToDate = false;           // the terminal runs the images' versions: nothing to send
        bool imagesIn = false;           // the last image was acknowledged
        bool lateAnswersPossible = false;  // a packet went unanswered: its answer may still come
        std::optional<uint32_t> esn;       // read before the backup
        std::string terminalSoftware;      // as the version query before the transfer told
    };
    RunState m_run;
    std::atomic<bool> m_terminalRestarted{false};  // of the last run, read after its end
    ImageFile m_imageFile;                         // keeps its header buffer across the checks
    std::vector<uint8_t> m_packetBuffer;           // one buffer for every data packet
};

// Lets the task factory make an FwtDloadTask for the terminal's model code.
void RegisterFwtDloadTask(DloadTaskTiming timing = {}, DloadQuestion askUser = {});

}  // namespace pst
