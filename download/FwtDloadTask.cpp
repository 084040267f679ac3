#include "download/FwtDloadTask.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <new>

#include "download/DloadWords.h"
#include "download/DownloadPackets.h"
#include "download/ImageDataReader.h"
#include "download/ImageLayout.h"
#include "download/NvBackupNote.h"
#include "download/ReadOnlyFile.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"

namespace pst {

using namespace dload_words;

namespace {

// Rounds of a wait given in seconds, one look at the terminal per round.
int Rounds(int32_t seconds) { return std::max(seconds, 0); }

bool IsAnswerMissing(uint32_t code) { return code == kDloadNoAnswer || code == kLinkTimeout; }

// Codes of a port that failed under the link: not open, read and write failures.
constexpr uint32_t kPortNotOpen = text_id::ERR_PORT_NOT_OPEN;
constexpr uint32_t kPortWriteFailed = text_id::ERR_PORT_WRITE;

}  // namespace

FwtDloadTask::FwtDloadTask(DloadTaskTiming timing, DloadQuestion askUser)
    : m_timing(timing), m_askUser(std::move(askUser)), m_packetBuffer(dload::kMaxImageDataPacket) {}

FwtDloadTask::~FwtDloadTask() { StopRunning(); }

bool FwtDloadTask::Init(HdlcLink* link, IDloadListener* listener) {
    if (m_initialised) return true;
    if (!DloadTask::Init(link, listener)) return false;
    m_monitor.Attach(link);
    return true;
}

bool FwtDloadTask::LoadConfig(const std::string& configPath, bool force) {
    m_configPath = configPath;
    if (m_config.Load(configPath, force)) return true;
    m_error = kDloadConfigFailed;
    m_message = Words(kTextConfigProblem, {m_config.homeConfigPath, m_config.problem});
    return false;
}

std::string FwtDloadTask::NoticeName(const std::string& fileName) {
    constexpr size_t kRoom = sizeof(DloadNotice::detail) - 1;
    return fileName.size() <= kRoom ? fileName : fileName.substr(fileName.size() - kRoom);
}

std::string FwtDloadTask::ImagePath(const DloadFileEntry& entry) const {
    return ImageFilePath(m_config.filesFolder, entry.fileName);
}

template <typename Work>
void FwtDloadTask::Step(Work&& work) {
    // A terminal found up to date gets nothing more: the run goes on to its end at once.
    if (CancelRequested() || m_run.upToDate) return;
    try {
        work();
    } catch (uint32_t code) {
        m_error = code;
    } catch (const std::bad_alloc&) {
        m_error = kDloadOutOfMemory;
    }
}

void FwtDloadTask::ThrowIfCancelled() const {
    if (CancelRequested() && !m_run.settling) throw uint32_t{kDloadCancelled};
}

// ---- steps ----

void FwtDloadTask::StepPrepare() {
    // Nothing of an earlier run carries over.
    m_run = RunState{};
    m_terminalRestarted = false;
    m_run.leftApplication = m_force;  // a forced download finds the terminal in its boot loader
    Step([this] {
        DloadTask::StepPrepare();
        CheckImages();
        // An up-to-date terminal stays in its application.
        if (m_run.upToDate) return;
        ComputeProgressTotal();
        RefreshTerminalState();
        if (m_force) {
            // The boot loader takes images whether it runs after a switch or waits for a
            // forced download: both are the way back for a terminal a download left there.
            if (m_terminalState == TerminalStateMonitor::kNoAnswer ||
                m_terminalState == TerminalStateMonitor::kUnknown)
                Fail(kDloadNoAnswer, Words(kTextNoAnswer));
            if (m_terminalState != TerminalStateMonitor::kForcedDownload &&
                m_terminalState != TerminalStateMonitor::kBootLoader)
                Fail(kDloadNotForceMode, Words(kTextUseNormal));
            return;
        }
        if (m_terminalState != TerminalStateMonitor::kApplication) FailNotNormalMode();
        // With the backup on, the backup step switches the terminal after the backup.
        if (!m_config.autoBackupRestore) EnterDownloadMode();
    });
}

void FwtDloadTask::StepBackup() {
    if (!m_config.autoBackupRestore || m_force) return;
    Step([this] {
        DloadTask::StepBackup();
        CheckNoUnrestoredBackup();
        m_run.backupMade = BackupNv();
        m_run.restorePending = m_run.backupMade;
        if (m_run.backupMade) {
            Logger::Instance().LogCode(kTextBackupDone);
            KeepBackupNote();
        } else {
            Logger::Instance().LogCode(kTextBackupFailed);
            if (!m_askUser || !m_askUser(kTextAskNoBackup, kCaptionInformation)) {
                RequestCancel();
                return;
            }
        }
        EnterDownloadMode();
    });
}

void FwtDloadTask::StepTransfer() {
    Step([this] {
        const size_t count = m_config.fileList.size();
        for (size_t i = 0; i < count; ++i)
            SendImage(m_config.fileList[i], m_images.headerCrcs.at(i), i + 1 == count);
        m_run.imagesIn = true;
    });
}

void FwtDloadTask::StepReset() {
    Step([this] {
        DloadTask::StepReset();
        ResetTerminal();
        WaitForTerminalState(TerminalStateMonitor::kApplication, Rounds(m_config.resetWaitTime));
        m_run.backInApplication = true;
    });
}

void FwtDloadTask::StepVerify() {
    Step([this] {
        DloadTask::StepVerify();
        const auto mismatch = [](const char* which, const std::string& reported,
                                 const std::string& expected) {
            return Words(kTextVersionAfter,
                         {which, reported.empty() ? "(none)" : reported, expected});
        };
        const auto checkApplication = [&, this] {
            std::string software, hardware;
            // Silence is no version: the run fails for the silence, not for a mismatch.
            if (!QueryAppVersion(software, hardware))
                Fail(
                    LineLost() ? static_cast<uint32_t>(kLinkWriteFailed) : uint32_t{kDloadNoAnswer},
                    Sentences({LineLost() ? Words(kTextLineLost) : std::string(),
                               Words(kTextNoVersionAfter)}));
            if (!SameText(software, m_images.appVersion))
                Fail(kDloadVersionMismatch, mismatch("application", software, m_images.appVersion));
        };
        const auto checkOthers = [&, this] {
            std::string version;
            QueryOtherVersion(version);
            if (!SameText(version, m_images.otherVersion))
                Fail(kDloadVersionMismatch,
                     mismatch("other-image", version, m_images.otherVersion));
        };
        if (m_force || m_config.dloadType == kFullDloadType) {
            checkApplication();
            checkOthers();
        } else if (m_config.dloadType == 1) {
            checkApplication();
        } else {
            checkOthers();
        }
    });
}

void FwtDloadTask::StepRestore() {
    if (m_force) return;
    Step([this] {
        const DloadConfig& c = m_config;
        const bool restore = c.autoBackupRestore && m_run.backupMade;
        // The state line says "restoring" only when a restore is sent.
        if (restore) DloadTask::StepRestore();
        if (c.rebuildEfs && c.hiddenOptionsShown) RebuildEfs();
        WaitForTerminalState(TerminalStateMonitor::kApplication, Rounds(c.resetWaitTime));
        if (restore) RestoreNv();
        if (c.autoCleanBackup && c.hiddenOptionsShown) CleanBackup();
        m_run.finishingResetPending = m_error == 0;
    });
}

void FwtDloadTask::OnFailed() {
    // The link's own words for a cut line say less than ours; the explanation leads.
    std::string cause = m_message;
    if (cause.empty() && (IsAnswerMissing(m_error) || LineLost()))
        cause = Words(LineLost() ? kTextLineLost : kTextNoAnswer);
    // A code raised without words of its own (a boot loader's refusal) keeps its text.
    if (cause.empty()) cause = TextTable::Instance().Text(m_error);
    m_message = ExplainEnd(std::move(cause));
    DloadTask::OnFailed();
}

void FwtDloadTask::OnCancelled() {
    // During destruction nobody listens and nothing more is sent.
    if (HasListener()) m_message = ExplainEnd({});
    DloadTask::OnCancelled();
}

std::string FwtDloadTask::ExplainEnd(std::string cause) {
    const bool touched = m_run.leftApplication || IsAnswerMissing(m_error) || LineLost();
    if (!touched) return cause;
    m_run.settling = true;
    const std::string outlook = TerminalOutlook();
    const std::string nv = SettleNvData();
    m_run.settling = false;
    return Sentences({cause, m_run.imagesIn ? Words(kTextImagesIn) : std::string(), outlook, nv});
}

bool FwtDloadTask::LineLost() const {
    // A write can fail before the receive thread has seen the line go.
    const uint32_t code = m_error;
    return m_link->PortFailed() || code == kLinkWriteFailed ||
           (code >= kPortNotOpen && code <= kPortWriteFailed);
}

std::string FwtDloadTask::TerminalOutlook() {
    // Only what the terminal answers now is said of it.
    if (LineLost()) {
        m_terminalState = TerminalStateMonitor::kUnknown;
        return Words(kTextStateUnknown);
    }
    RefreshTerminalState();
    switch (m_terminalState) {
        case TerminalStateMonitor::kBootLoader:
            return Words(kTextLeftBootLoader);
        case TerminalStateMonitor::kForcedDownload:
            return Words(kTextWaitsForced);
        case TerminalStateMonitor::kApplication:
            if (!m_run.leftApplication) return Words(kTextLeftApplication);
            return Words(m_run.imagesIn ? kTextRunsApplication : kTextRunsApplicationAgain);
        default:
            return Words(kTextStateUnknown);
    }
}

std::string FwtDloadTask::SettleNvData() {
    if (!m_run.restorePending) return {};
    const int state = m_terminalState;
    if (state == TerminalStateMonitor::kBootLoader ||
        state == TerminalStateMonitor::kForcedDownload)
        return Words(kTextNvKeptInTerminal);
    if (state != TerminalStateMonitor::kApplication) return Words(kTextNvNotRestored);
    if (!m_run.leftApplication) {
        // The terminal never left its application: its NV data is as it was backed up, and a
        // later backup replaces nothing that would be missed.
        ForgetBackupNote();
        m_run.restorePending = false;
        return {};
    }
    try {
        RestoreNv();
    } catch (uint32_t code) {
        return code == kDloadRestoreRefused ? Words(kDloadRestoreRefused)
                                            : Words(kTextRestoreNoAnswer);
    }
    // The restore left the terminal offline; the reset brings it back into service.
    try {
        ResetTerminal();
    } catch (uint32_t) {
    }
    return Words(kTextNvRestoredFirst);
}

void FwtDloadTask::CheckNoUnrestoredBackup() {
    uint32_t esn = 0;
    if (!QueryEsn(esn)) Fail(kDloadNoAnswer, Words(kTextNoEsnAnswer));
    m_run.esn = esn;
    const auto note = NvBackupNote::ForConfig(m_config.homeConfigPath).Find(esn);
    if (!note || m_config.discardBackup) return;
    Fail(kDloadBackupPending,
         Words(kTextBackupPending, {NvBackupNote::EsnText(esn),
                                    note->madeAt.empty() ? std::string("?") : note->madeAt}));
}

void FwtDloadTask::KeepBackupNote() {
    NvBackupNote notes = NvBackupNote::ForConfig(m_config.homeConfigPath);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char madeAt[32] = {};
    std::strftime(madeAt, sizeof madeAt, "%Y-%m-%d %H:%M:%S", &local);
    if (!notes.Keep(
            {m_run.esn.value_or(0), madeAt, m_run.terminalSoftware, m_config.backupDataType}))
        Fail(kDloadBackupNote, Words(kTextNoteNotKept, {notes.Problem()}));
}

void FwtDloadTask::ForgetBackupNote() {
    if (!m_run.esn) return;
    NvBackupNote notes = NvBackupNote::ForConfig(m_config.homeConfigPath);
    if (!notes.Forget(*m_run.esn)) Logger::Instance().LogText(notes.Problem());
}

void FwtDloadTask::OnFinished() {
    if (m_run.finishingResetPending) {
        try {
            ResetTerminal();
            m_run.finishingResetPending = false;
        } catch (uint32_t) {
            // The terminal runs its new software already; a missed reset changes nothing.
        }
    }
    // A finished run that carries words found the terminal up to date.
    if (m_run.upToDate) m_notice.message = m_message;
    DloadTask::OnFinished();
    m_notice.message.clear();
}

// ---- inner steps ----

void FwtDloadTask::FailImage(const DloadFileEntry& entry, std::string message) {
    if (HasListener()) {
        m_notice.value = kDloadImageFile;
        m_notice.SetText(NoticeName(entry.fileName));
        m_notice.message = message;
        SendNotice(kDloadError);
        m_notice.message.clear();
    }
    Fail(kDloadImageCheck, std::move(message));
}

void FwtDloadTask::FailNotOpened(const std::string& path) {
    const std::string why = ReadOnlyFile::WhyNotOpened(path);
    Fail(kDloadFileOpen,
         Words(kTextImageDamaged, {path, why.empty() ? std::string("cannot open") : why}));
}

void FwtDloadTask::FailNotNormalMode() {
    switch (m_terminalState) {
        case TerminalStateMonitor::kBootLoader:
            Fail(kDloadNotNormalMode, Words(kTextInBootLoader));
        case TerminalStateMonitor::kForcedDownload:
            Fail(kDloadNotNormalMode, Words(kTextWaitsForced));
        default:
            // Silence is no mode: the terminal, or the line to it, does not answer.
            Fail(kDloadNoAnswer, Words(kTextNoAnswer));
    }
}

void FwtDloadTask::CheckImages() {
    m_images = {};
    auto read = ReadImageSet(m_config, m_imageFile, [this] { ThrowIfCancelled(); });
    if (auto* fault = std::get_if<ImageSetFault>(&read)) {
        if (fault->image) FailImage(*fault->image, std::move(fault->message));
        Fail(kDloadImageCheck, std::move(fault->message));
    }
    m_images = std::move(std::get<ImageSet>(read));
    // A terminal that waits for a forced download runs its boot loader and cannot tell.
    if (!m_force) {
        std::string software, hardware;
        if (!QueryAppVersion(software, hardware)) {
            // Images go only into a terminal whose identity could be checked. One that does
            // not run its application is told apart, as the mode check would have told it.
            RefreshTerminalState();
            if (m_terminalState != TerminalStateMonitor::kApplication) FailNotNormalMode();
            const int linkError = m_link->GetLastError();
            if (linkError == kLinkTimeout || linkError == 0)
                Fail(kDloadNoAnswer, Words(kTextNoVersionAnswer));
            Fail(static_cast<uint32_t>(linkError), Words(kTextVersionRefused));
        }
        m_run.terminalSoftware = software;
        if (!SameText(hardware, m_images.hardware))
            Fail(kDloadImageCheck, Words(kTextWrongHardware, {hardware, m_images.hardware}));
        if (SameText(software, m_images.appVersion)) {
            if (m_config.skipCurrent && OtherImagesCurrent()) {
                m_run.upToDate = true;
                m_message = Words(kTextUpToDate, {software, m_images.otherVersion.empty()
                                                                ? std::string("-")
                                                                : m_images.otherVersion});
                return;
            }
            AskSameVersion();
        }
    }
    m_error = 0;
}

bool FwtDloadTask::OtherImagesCurrent() {
    if (m_images.otherVersion.empty()) return true;
    std::string version;
    return QueryOtherVersion(version) && SameText(version, m_images.otherVersion);
}

void FwtDloadTask::AskSameVersion() {
    if (!HasListener()) throw uint32_t{kDloadImageCheck};
    m_notice.value = kDloadSameVersion;
    int answer = 0;
    SendNotice(kDloadQuestion, &answer);
    if (!answer) throw uint32_t{kDloadCancelled};
}

void FwtDloadTask::ComputeProgressTotal() {
    m_progressDone = 0;
    m_progressTotal = 0;
    for (const auto& entry : m_config.fileList) {
        ThrowIfCancelled();
        ReadOnlyFile file;
        const std::string path = ImagePath(entry);
        const auto length = file.Open(path) ? file.Length() : std::nullopt;
        if (!length) FailNotOpened(path);
        m_progressTotal += *length;
    }
}

void FwtDloadTask::EnterDownloadMode() {
    ThrowIfCancelled();
    SwitchToDownloadMode();
    m_run.leftApplication = true;
    WaitForTerminalState(TerminalStateMonitor::kBootLoader, Rounds(m_config.modeWaitTime));
}

void FwtDloadTask::WaitForTerminalState(int wanted, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        ThrowIfCancelled();
        RefreshTerminalState();
        if (m_terminalState == wanted) return;
        if (round + 1 < rounds) CancellablePause(m_timing.stateRoundMs);
    }
    throw uint32_t{kDloadNoAnswer};
}

void FwtDloadTask::RefreshTerminalState() {
    const int state = m_monitor.Check();
    m_terminalState = state == TerminalStateMonitor::kUnchanged ? m_monitor.GetState() : state;
}

void FwtDloadTask::SendImage(const DloadFileEntry& entry, uint16_t checkedCrc, bool last) {
    ThrowIfCancelled();
    const std::string path = ImagePath(entry);
    ImageDataReader reader;
    const auto failChanged = [&] {
        FailImage(entry, Words(kTextImageChanged, {path, FailureName(reader.LastFailure())}));
    };
    if (!reader.Open(path, checkedCrc)) {
        if (reader.LastFailure() == ImageFile::Failure::kCannotOpen) FailNotOpened(path);
        failChanged();
    }
    const uint32_t length = reader.DataLength();
    reader.Close();
    const auto type = static_cast<uint16_t>(entry.imageType);
    SendBootPacket(dload::BuildImageBegin(type, length), Words(kTextBeginPacket, {entry.fileName}));

    if (HasListener()) {
        m_notice.SetText(NoticeName(entry.fileName));
        SendNotice(kDloadState);
    }

    ThrowIfCancelled();
    // Opened again: the header must still be the one checked and begun.
    if (!reader.Open(path, checkedCrc)) {
        if (reader.LastFailure() == ImageFile::Failure::kCannotOpen) FailNotOpened(path);
        failChanged();
    }
    if (reader.DataLength() != length) failChanged();
    const size_t packetSize = size_t{m_config.packetSizeKb} * 1024;
    const std::span<uint8_t> data =
        std::span(m_packetBuffer).subspan(dload::kImageDataHeaderSize, packetSize);
    uint32_t remaining = length;
    uint32_t sequence = 1;
    while (remaining != 0) {
        ThrowIfCancelled();
        // Each chunk is checked against the header's table before any of it goes out.
        const auto got = reader.Read(data.first(std::min<size_t>(packetSize, remaining)));
        if (!got) failChanged();
        if (*got == 0) break;
        SendBootPacket(
            std::span(m_packetBuffer).first(dload::BuildImageData(m_packetBuffer, sequence, *got)),
            Words(kTextDataPacket, {sequence, entry.fileName}));
        ++sequence;
        m_progressDone += *got;
        remaining -= static_cast<uint32_t>(*got);
        ThrowIfCancelled();
        if (HasListener()) {
            m_notice.value = static_cast<uint32_t>(m_progressTotal);
            m_notice.SetSecondValue(static_cast<uint32_t>(m_progressDone));
            SendNotice(kDloadProgress);
        }
    }
    reader.Close();
    // Past the end of the last image the terminal holds the new software: the run goes on to
    // its reset, whatever signal comes, so it is never left offline unsaid.
    if (last && !RefuseCancelFromHere(Words(kTextFinishing))) throw uint32_t{kDloadCancelled};
    SendBootPacket(dload::BuildImageEnd(length, type), Words(kTextEndPacket, {entry.fileName}));
}

void RegisterFwtDloadTask(DloadTaskTiming timing, DloadQuestion askUser) {
    DloadTaskFactory::Instance().SetMaker(
        [timing, askUser = std::move(askUser)](uint32_t model) -> std::unique_ptr<IDloadTask> {
            if (model != DloadTaskFactory::kFwtModel) return nullptr;
            return std::make_unique<FwtDloadTask>(timing, askUser);
        });
}

}  // namespace pst
