/*
 * Starts and follows a download to the terminal and tells the user how it ended. Buttons act on
 * the model and on MainControl; news comes back through HandleEvent, where status notifications
 * track the terminal and download notifications go on to OnNotice. The model's Downloading flag is
 * set once a run is accepted and cleared in EndDownload, and it steers the restore button and
 * CanClose. After a normal finish m_onReturn stays set until the terminal is seen in its
 * application or m_returnTimer runs out. Results are shown from a queued call, after the
 * notification has been handled.
 */
#include "ui/CMV215DloadDlg.h"

#include <QHeaderView>
#include <QTableWidgetItem>
#include <algorithm>
#include <utility>

#include "CoreCode/ErrorText.h"
#include "CoreCode/MainControl.h"
#include "download/DloadConfig.h"
#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "download/NvRestore.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "res/StringResources.h"
#include "ui/AccessibleNames.h"
#include "ui/CTextProgressCtrl.h"
#include "ui/FolderPicker.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MessageBoxes.h"
#include "ui/PaletteColours.h"
#include "ui/TerminalSequence.h"
#include "ui/ToolWindowSupport.h"
#include "ui/UiText.h"
#include "ui_CMV215DloadDlg.h"

namespace pst {
namespace {

enum Text : int64_t {
    kTextNotStarted = text_id::DLOAD_NOT_CONNECTED,
    kTextChooseFolder = text_id::DLOAD_CHOOSE_FOLDER,
    kTextCancelled = text_id::DLOAD_CANCELLED,
    kTextFinished = text_id::DLOAD_FINISHED,
    kTextFilesMissing = text_id::DLOAD_FILES_MISSING,
    kTextImageMissing = text_id::DLOAD_IMAGE_MISSING,
    kCaptionError = text_id::CAPTION_ERROR,
    kCaptionInformation = text_id::CAPTION_INFORMATION,
    kTextBusy = text_id::DLOAD_BUSY_CLOSE,
    kTextFileColumn = text_id::DLOAD_FILE_COLUMN,
    kLogNormalStarted = text_id::DLOAD_NORMAL_STARTED,
    kLogForcedStarted = text_id::DLOAD_FORCE_STARTED,
    kTextAskCancel = text_id::DLOAD_ASK_CANCEL,
    kTextRestoring = text_id::DLOAD_RESTORING,
    kTextAwaitingRestart = text_id::DLOAD_AWAITING_RESTART,
    kTextNotBack = text_id::DLOAD_NOT_BACK,
    kTextNothingToCancel = text_id::DLOAD_NOTHING_TO_CANCEL,
};

constexpr int kProgressTop = 100;
constexpr QRgb kRowBackground = 0xC0C0C0;

int TerminalState() {
    const MainControl* control = GetMainControl();
    return control ? control->GetTerminalState() : 0;
}

}  // namespace

CMV215DloadDlg::CMV215DloadDlg(const std::string& configPath, QWidget* parent)
    : ToolWindow(parent), m_ui(new Ui::CMV215DloadDlg), m_configPath(configPath) {
    m_ui->setupUi(this);
    m_ui->fileList->setAccessibleName(QStringLiteral("Image files"));
    NameFieldsByTheirLabels(*this);
    LogToolOpened(kToolName);
    // The model must be open before ShowOptions, ApplyEnabling and SetUpFileList, which all read
    // from it.
    m_model.Open(m_configPath, TerminalState());
    ShowOptions();
    ApplyEnabling();
    SetUpFileList();
    m_ui->progressBar->SetRange(0, kProgressTop);
    m_ui->progressBar->setAccessibleName(QStringLiteral("Download progress"));
    FixToolWindowSize(*this);

    m_returnTimer.setSingleShot(true);
    connect(&m_returnTimer, &QTimer::timeout, this, &CMV215DloadDlg::OnNotBack);
    connect(m_ui->typeBox, &QComboBox::currentIndexChanged, this, &CMV215DloadDlg::OnTypeChosen);
    connect(m_ui->chooseFolder, &QPushButton::clicked, this, &CMV215DloadDlg::OnChooseFolder);
    // clicked, unlike toggled, isn't emitted by setChecked, so filling the boxes from the model
    // doesn't come back as a user's choice.
    connect(m_ui->autoBackup, &QCheckBox::clicked, this,
            [this] { OnOptionClicked(DloadOption::kAutoBackup); });
    connect(m_ui->autoClean, &QCheckBox::clicked, this,
            [this] { OnOptionClicked(DloadOption::kAutoClean); });
    connect(m_ui->rebuildEfs, &QCheckBox::clicked, this,
            [this] { OnOptionClicked(DloadOption::kRebuildEfs); });
    connect(m_ui->download, &QPushButton::clicked, this, [this] { StartDownload(false); });
    connect(m_ui->forceDload, &QPushButton::clicked, this, [this] { StartDownload(true); });
    connect(m_ui->cancelDload, &QPushButton::clicked, this, &CMV215DloadDlg::OnCancelClicked);
    connect(m_ui->restoreNv, &QPushButton::clicked, this, &CMV215DloadDlg::RestoreNvData);
    connect(m_ui->closeTool, &QPushButton::clicked, this, [this] { SelectNoToolLater(this); });
}

CMV215DloadDlg::~CMV215DloadDlg() = default;

void CMV215DloadDlg::ShowOptions() {
    {
        // clear, addItem and setCurrentIndex can each change the current index, which would run
        // OnTypeChosen for a choice the user didn't make.
        const QSignalBlocker blocker(m_ui->typeBox);
        m_ui->typeBox->clear();
        for (const DloadTypeEntry& type : m_model.Types())
            m_ui->typeBox->addItem(Q(type.name), type.number);
        m_ui->typeBox->setCurrentIndex(m_model.SelectedTypeIndex());
    }
    const DloadOptions& options = m_model.Options();
    m_ui->autoBackup->setChecked(options.autoBackup);
    const bool shown = m_model.HiddenOptionsShown();
    // A hidden option shows as unchecked even when the model has it on, so OnOptionClicked, which
    // reads all three boxes, reports it as off.
    m_ui->autoClean->setChecked(shown && options.autoClean);
    m_ui->rebuildEfs->setChecked(shown && options.rebuildEfs);
    m_ui->autoClean->setVisible(shown);
    m_ui->rebuildEfs->setVisible(shown);
    m_ui->filesFolder->setText(Q(m_model.FilesFolder()));
}

void CMV215DloadDlg::SetUpFileList() {
    QTableWidget* list = m_ui->fileList;
    LetTabLeave(*list);
    // The file, and whether the folder holds it.
    list->setColumnCount(2);
    list->setHorizontalHeaderItem(
        0, new QTableWidgetItem(Q(TextTable::Instance().Text(kTextFileColumn))));
    list->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("In the folder")));
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->setRowCount(static_cast<int>(DloadToolModel::kFileRows));
    const QColor background = PaletteGrey(list->palette(), QPalette::Base, kRowBackground);
    for (int row = 0; row < list->rowCount(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(background);
            // Each cell gets its item here, once; FillRows relies on that and only changes the
            // texts.
            list->setItem(row, column, item);
        }
    }
    // All nine rows in view.
    list->setFixedHeight(list->horizontalHeader()->sizeHint().height() +
                         list->verticalHeader()->length() + 2 * list->frameWidth());
    FillRows();
}

void CMV215DloadDlg::FillRows() {
    // The entries must not outnumber the kFileRows rows made by SetUpFileList, since the table has
    // no items beyond them.
    const auto rows = m_model.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        m_ui->fileList->item(row, 0)->setText(Q(rows[i].name));
        const QString state = rows[i].name.empty() ? QString()
                              : rows[i].present    ? QStringLiteral("present")
                                                   : QStringLiteral("MISSING");
        m_ui->fileList->item(row, 1)->setText(state);
    }
}

void CMV215DloadDlg::ApplyEnabling() {
    const DloadEnabling enabling = m_model.Enabling(TerminalState());
    // An empty typeBox or folderButton value means that the widget stays as it is; the three
    // download buttons are set each time.
    if (enabling.typeBox) m_ui->typeBox->setEnabled(*enabling.typeBox);
    if (enabling.folderButton) m_ui->chooseFolder->setEnabled(*enabling.folderButton);
    m_ui->download->setEnabled(enabling.download);
    m_ui->forceDload->setEnabled(enabling.forceDload);
    m_ui->cancelDload->setEnabled(enabling.cancel);
    ShowRestoreButton();
}

// Once an ESN has been seen only the note for that ESN counts, even if others exist, so another
// terminal's backup isn't offered. Before that, a single note is unambiguous, while two or more
// give nothing.
std::optional<NvBackupRecord> CMV215DloadDlg::WaitingBackup() const {
    const NvBackupNote notes = NvBackupNote::ForConfig(m_configPath);
    if (m_lastEsn) return notes.Find(*m_lastEsn);
    const std::vector<NvBackupRecord> all = notes.All();
    if (all.size() == 1) return all.front();
    return std::nullopt;
}

// Shown while a backup waits; usable once the terminal runs its application again.
void CMV215DloadDlg::ShowRestoreButton() {
    m_ui->restoreNv->setVisible(WaitingBackup().has_value());
    m_ui->restoreNv->setEnabled(!m_model.Downloading() &&
                                TerminalState() == TerminalStateMonitor::kApplication);
}

// The command line's restore: offline, the restore request, then the reset that brings the
// terminal back into service; the status poll shows it back.
void CMV215DloadDlg::RestoreNvData() {
    MainControl* control = GetMainControl();
    if (!control) return;
    Logger::Instance().LogCode(kTextRestoring);
    NvRestoreOutcome outcome;
    {
        // The inner scope ends the sequence object before the result is shown, so its destructor
        // has run by the time the box waits for the user.
        TerminalSequence sequence(*control, {});
        // A failure inside the sequence can arrive as a thrown uint32_t code; it is put in the
        // outcome, so success and failure share the text and the box below.
        try {
            sequence.Run([&] { outcome = RestoreNvFromBackup(*control, m_configPath); });
        } catch (uint32_t code) {
            outcome.code = code;
        }
    }
    // A reset the terminal took is seen back by the status poll.
    const std::string text = outcome.Text();
    const bool restored = outcome.end == NvRestoreOutcome::End::kRestored;
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(this, text, restored ? kCaptionInformation : kCaptionError,
                         restored ? kMbIconInformation : kMbIconError);
    ApplyEnabling();
}

void CMV215DloadDlg::OnCancelClicked() {
    const int chosen =
        ShowTextMessage(this, kTextAskCancel, kCaptionInformation, kMbYesNo | kMbIconQuestion);
    // The run can end while the question is open, so Downloading is checked again after the
    // answer.
    if (chosen != kIdYes || !m_model.Downloading()) return;
    // The task stops at its next safe point and says so with its cancelled or failed notice.
    MainControl* control = GetMainControl();
    IDloadTask* task = control ? control->DownloadTask() : nullptr;
    // Cancel only asks; the flag and the buttons stay as they are until the closing notice reaches
    // OnState or OnError.
    if (task) task->Cancel();
    // Past the last image the run finishes whatever is asked, and once it has ended only the
    // restart is awaited: say why Cancel did nothing.
    std::string refusal = task ? task->CancelRefusal() : std::string();
    // While m_onReturn is set the model still counts as downloading, so the check above lets the
    // click through although only the restart is left.
    if (refusal.empty() && m_onReturn) refusal = TextTable::Instance().Text(kTextNothingToCancel);
    if (!refusal.empty()) {
        Logger::Instance().LogText(refusal);
        ShowGivenTextMessage(this, refusal, kCaptionInformation, kMbIconInformation);
    }
}

// Names what is missing, as the download itself would.
void CMV215DloadDlg::ShowMissingFiles() {
    const std::vector<std::string>& missing = m_model.MissingFiles();
    std::string text;
    if (missing.size() == 1) {
        text = SafeFormat(TextTable::Instance().Text(kTextImageMissing), {missing.front()});
    } else {
        text = TextTable::Instance().Text(kTextFilesMissing);
        std::string list;
        // The separator goes in front of each path but the first: a.bin and b.bin become "a.bin,
        // b.bin".
        for (const std::string& path : missing) list += (list.empty() ? "" : ", ") + path;
        if (!list.empty()) text += " Missing: " + list + ".";
    }
    ShowGivenTextMessage(this, text, kCaptionError, kMbIconError);
}

void CMV215DloadDlg::OnTypeChosen(int index) {
    // An emptied combo box reports index -1, which is no type.
    if (index < 0) return;
    if (!m_model.ChooseType(static_cast<size_t>(index))) ShowMissingFiles();
    ApplyEnabling();
    FillRows();
}

void CMV215DloadDlg::OnChooseFolder() {
    const std::optional<QString> folder = PickFolder(
        {this, Q(TextTable::Instance().Text(kTextChooseFolder)), Q(m_model.FilesFolder())});
    if (!folder) return;
    m_ui->filesFolder->setText(*folder);
    if (!m_model.ChooseFolder(U8(*folder))) ShowMissingFiles();
    FillRows();
    ApplyEnabling();
}

void CMV215DloadDlg::OnOptionClicked(DloadOption clicked) {
    // The boxes have already flipped when clicked arrives, so these are the states after the
    // click.
    m_model.ClickOption(clicked, {m_ui->autoBackup->isChecked(), m_ui->autoClean->isChecked(),
                                  m_ui->rebuildEfs->isChecked()});
}

// A refused start leaves the model idle: the flag is set only after RunDownloadTask took the run,
// and sleep is inhibited only then, so the failure path has nothing to release.
void CMV215DloadDlg::StartDownload(bool force) {
    m_model.SetDownloading(false);
    m_ui->progressBar->SetPos(0);
    MainControl* control = GetMainControl();
    if (!control || !control->RunDownloadTask(m_configPath, force)) {
        ShowTextMessage(this, kTextNotStarted, kCaptionError, kMbIconError);
        Logger::Instance().LogCode(kTextNotStarted);
        return;
    }
    m_model.SetDownloading(true);
    // Without a system bus the download runs all the same.
    m_sleep.Acquire();
    ApplyEnabling();
    Logger::Instance().LogCode(force ? kLogForcedStarted : kLogNormalStarted);
}

// The common end of a run, whether it finished, was up to date, failed, was cancelled or the
// terminal didn't come back. It takes back what StartDownload and the progress notices set: title,
// flag and sleep inhibition. The status line and the bar are left to the callers.
void CMV215DloadDlg::EndDownload() {
    window()->setWindowTitle(Q(kToolTitle));
    m_model.SetDownloading(false);
    m_sleep.Release();
    ApplyEnabling();
}

bool CMV215DloadDlg::CanClose() {
    // The flag stays set during the wait for the restart too, so the window can't close before the
    // end is known.
    if (m_model.Downloading()) {
        ShowTextMessage(this, kTextBusy, kCaptionInformation, kMbIconInformation);
        return false;
    }
    LogToolClosed(kToolName);
    return true;
}

int CMV215DloadDlg::HandleEvent(Notification& n) {
    if (n.IsStatus()) {
        // The ESN is noted before OnBackInApplication runs, because the finish looks up the
        // waiting backup by it.
        if (n.identity) m_lastEsn = n.identity->esn;
        if (m_onReturn && n.State() == TerminalStateMonitor::kApplication) OnBackInApplication();
        // States the terminal passes through during a run don't touch the enabling; EndDownload
        // works it out again.
        if (!m_model.Downloading()) ApplyEnabling();
    } else if (n.IsDownload()) {
        OnNotice(n);
    }
    return 0;
}

void CMV215DloadDlg::OnNotice(Notification& n) {
    const DownloadEventRecord& record = *n.download;
    switch (record.kind) {
        case kDloadState:
            OnState(record.notice);
            break;
        case kDloadError:
            OnError(record.notice);
            break;
        case kDloadProgress:
            if (const std::optional<int> percent = DloadProgressPercent(record.notice)) {
                m_ui->progressBar->SetPos(*percent);
                // Seen from the task bar too, while another window covers this one.
                window()->setWindowTitle(
                    QStringLiteral("%1% - %2").arg(*percent).arg(Q(kToolTitle)));
            }
            break;
        case kDloadQuestion:
            OnQuestion(n);
            break;
        default:
            break;
    }
}

void CMV215DloadDlg::OnState(const DloadNotice& notice) {
    if (notice.value == DloadTask::kCancelled) {
        OnCancelled(notice.message);
        return;
    }
    // A finished run with words found the terminal up to date: they say it all.
    const bool upToDate = notice.value == DloadTask::kFinished && !notice.message.empty();
    // Logged when it happens, not when the user has closed the box; a finish that waits for the
    // terminal is logged when the terminal is back.
    const bool awaitsReturn = notice.value == DloadTask::kFinished && !upToDate;
    // An up-to-date finish logs its own words and a normal one logs nothing yet. Other states use
    // DloadStateText, and a state without a text leaves the status line alone.
    if (const std::string text = upToDate ? notice.message : DloadStateText(notice);
        !text.empty() && !awaitsReturn) {
        Logger::Instance().LogText(text);
        m_ui->statusLine->setText(Q(text));
    }
    if (notice.value != DloadTask::kFinished) return;
    if (upToDate) {
        EndDownload();
        ShowResultLater(notice.message, kCaptionInformation, kMbIconInformation);
        return;
    }
    // The images went in and the terminal was reset: success is told once it is seen back.
    AwaitReturn([this] {
        // Runs later, from OnBackInApplication, and so captures only this: the notice passed by
        // reference may be gone by then.
        EndDownload();
        std::string text = TextTable::Instance().Text(kTextFinished);
        // A backup of an earlier run still waits in the terminal: said, and offered.
        if (const std::optional<NvBackupRecord> backup = WaitingBackup()) {
            text += " The NV data backed up on " + backup->madeAt + " (ESN " +
                    NvBackupNote::EsnText(backup->esn) +
                    ") waits in the terminal and is not restored yet. Restore NV data now?";
            // Queued for the same reason as ShowResultLater: a modal box here would hold up the
            // status notification being handled. Yes leads straight to the restore.
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    if (ShowGivenTextMessage(this, text, kCaptionInformation,
                                             kMbYesNo | kMbIconQuestion) == kIdYes)
                        RestoreNvData();
                },
                Qt::QueuedConnection);
            return;
        }
        ShowResultLater(text, kCaptionInformation, kMbIconInformation);
    });
}

void CMV215DloadDlg::AwaitReturn(std::function<void()> finish) {
    const std::string waiting = TextTable::Instance().Text(kTextAwaitingRestart);
    Logger::Instance().LogText(waiting);
    m_ui->statusLine->setText(Q(waiting));
    DloadConfig config;
    // The wait comes from the configuration, or is 20 seconds when that can't be loaded. Anything
    // below 1 counts as 1, so a configured 0 gives 1000 ms.
    const int32_t resetWait = config.Load(m_configPath, false) ? config.resetWaitTime : 20;
    // Set before the timer starts, since a filled m_onReturn is what marks the wait to HandleEvent
    // and OnCancelClicked.
    m_onReturn = std::move(finish);
    m_returnTimer.start(std::max(resetWait, 1) * 1000);
}

void CMV215DloadDlg::OnBackInApplication() {
    // Stopping the timer first keeps OnNotBack from reporting a failure for a run that has
    // succeeded.
    m_returnTimer.stop();
    const std::string finished = TextTable::Instance().Text(kTextFinished);
    Logger::Instance().LogText(finished);
    m_ui->statusLine->setText(Q(finished));
    // The member is emptied before the call, so the finish runs once, and a status notification
    // that arrives during or after it can't start it again.
    std::exchange(m_onReturn, {})();
}

void CMV215DloadDlg::OnNotBack() {
    // Dropped without being called: a terminal that comes back later no longer turns this failure
    // into a success.
    m_onReturn = {};
    const std::string text =
        ErrorText(kErrorNotBack) + " " + TextTable::Instance().Text(kTextNotBack);
    Logger::Instance().LogText(text);
    m_ui->statusLine->clear();
    EndDownload();
    ShowResultLater(text, kCaptionError, kMbIconError);
}

void CMV215DloadDlg::OnError(const DloadNotice& notice) {
    // The failure that follows names the image again, with all there is to say: one message.
    if (notice.value == kDloadImageFile) {
        Logger::Instance().LogCode(notice.value);
        return;
    }
    const std::string text = DloadErrorMessage(notice);
    Logger::Instance().LogText(text);
    m_ui->statusLine->clear();
    m_ui->progressBar->SetPos(0);
    EndDownload();
    // The user's own No ends the run as the user wanted: told, not as a failure.
    const bool declined = notice.value == kDloadCancelled && std::exchange(m_declined, false);
    ShowResultLater(text, declined ? kCaptionInformation : kCaptionError,
                    declined ? kMbIconInformation : kMbIconError);
}

void CMV215DloadDlg::OnQuestion(Notification& n) {
    const uint32_t question = n.download->notice.value;
    // The notice's value serves as the text id of the question. The box is shown at once, not
    // queued, because the answer has to be in the notification when this returns.
    const int chosen = ShowTextMessage(this, question, 0, kMbYesNo | kMbIconQuestion);
    // Remembered for OnError, which then shows the end of a run stopped by this No as information.
    m_declined = chosen != kIdYes;
    Logger::Instance().LogText(TextTable::Instance().Text(question) +
                               (m_declined ? " No" : " Yes"));
    // 1 is Yes and 0 is No, written into the notification only when an answer was asked for.
    if (n.asked) n.answer = m_declined ? 0 : 1;
}

void CMV215DloadDlg::OnCancelled(const std::string& explanation) {
    Logger::Instance().LogCode(kTextCancelled);
    EndDownload();
    std::string text = TextTable::Instance().Text(kTextCancelled);
    if (!explanation.empty()) {
        Logger::Instance().LogText(explanation);
        text += " " + explanation;
    }
    ShowResultLater(text, kCaptionInformation, kMbIconInformation);
}

// A run's end is shown in the window's own turn, after the notice: the core's notices (the
// status bar, the next state) go on while the box is open.
void CMV215DloadDlg::ShowResultLater(std::string text, int64_t caption, uint32_t style) {
    // The text is moved into the call, which runs after this method has returned. With this as the
    // context object, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(text), caption, style] {
            ShowGivenTextMessage(this, text, caption, style);
        },
        Qt::QueuedConnection);
}

}  // namespace pst
