#include "download/FwtDloadTask.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "download/DownloadPackets.h"
#include "download/ImageDataReader.h"
#include "download/ImageLayout.h"
#include "download/ReadOnlyFile.h"
#include "logging/Logger.h"

namespace pst {
namespace {

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The two images that carry the application; every other image is an other image.
bool IsApplicationImage(std::string_view fileName) {
    return SameText(fileName, "amsshd.bin") || SameText(fileName, "amss.bin");
}

// Rounds of a wait given in seconds, one look at the terminal per round.
int Rounds(int32_t seconds) { return std::max(seconds, 0); }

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
    if (CancelRequested()) return;
    try {
        work();
    } catch (uint32_t code) {
        m_error = code;
    } catch (const std::bad_alloc&) {
        m_error = kDloadOutOfMemory;
    }
}

void FwtDloadTask::ThrowIfCancelled() const {
    if (CancelRequested()) throw uint32_t{kDloadCancelled};
}

// ---- steps ----

void FwtDloadTask::StepPrepare() {
    Step([this] {
        DloadTask::StepPrepare();
        CheckImages();
        ComputeProgressTotal();
        RefreshTerminalState();
        if (m_force) {
            if (m_terminalState != TerminalStateMonitor::kForcedDownload)
                throw uint32_t{kDloadNotForceMode};
            return;
        }
        if (m_terminalState != TerminalStateMonitor::kApplication)
            throw uint32_t{kDloadNotNormalMode};
        // With the backup on, the backup step switches the terminal after the backup.
        if (!m_config.autoBackupRestore) EnterDownloadMode();
    });
}

void FwtDloadTask::StepBackup() {
    if (!m_config.autoBackupRestore || m_force) return;
    Step([this] {
        DloadTask::StepBackup();
        m_backupMade = BackupNv();
        if (m_backupMade) {
            Logger::Instance().LogCode(kTextBackupDone);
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
        for (const auto& entry : m_config.fileList) SendImage(entry);
    });
}

void FwtDloadTask::StepReset() {
    Step([this] {
        DloadTask::StepReset();
        ResetTerminal();
        WaitForTerminalState(TerminalStateMonitor::kApplication, Rounds(m_config.resetWaitTime));
    });
}

void FwtDloadTask::StepVerify() {
    Step([this] {
        DloadTask::StepVerify();
        const auto checkApplication = [this] {
            std::string software, hardware;
            QueryAppVersion(software, hardware);
            if (!SameText(software, m_expectedAppVersion)) throw uint32_t{kDloadVersionMismatch};
        };
        const auto checkOthers = [this] {
            std::string version;
            QueryOtherVersion(version);
            if (!SameText(version, m_expectedOtherVersion)) throw uint32_t{kDloadVersionMismatch};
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
        if (c.autoBackupRestore || c.autoCleanBackup || c.rebuildEfs) DloadTask::StepRestore();
        if (c.rebuildEfs && c.hiddenOptionsShown) RebuildEfs();
        WaitForTerminalState(TerminalStateMonitor::kApplication, Rounds(c.resetWaitTime));
        if (c.autoBackupRestore && m_backupMade) RestoreNv();
        if (c.autoCleanBackup && c.hiddenOptionsShown) CleanBackup();
        m_finishingResetPending = m_error == 0;
    });
}

void FwtDloadTask::OnFinished() {
    if (m_finishingResetPending) {
        try {
            ResetTerminal();
            m_finishingResetPending = false;
        } catch (uint32_t) {
            // The terminal runs its new software already; a missed reset changes nothing.
        }
    }
    DloadTask::OnFinished();
}

// ---- inner steps ----

void FwtDloadTask::CheckImages() {
    m_expectedOtherVersion.clear();
    m_expectedAppVersion.clear();
    m_expectedHardware.clear();
    for (const auto& entry : m_config.fileList) {
        ThrowIfCancelled();
        if (!m_imageFile.Open(ImagePath(entry))) {
            if (HasListener()) {
                m_notice.value = kDloadImageFile;
                m_notice.SetText(NoticeName(entry.fileName));
                SendNotice(kDloadError);
            }
            throw uint32_t{kDloadImageCheck};
        }
        uint8_t header[image::kCheckedHeaderSize] = {};
        m_imageFile.Rewind();
        m_imageFile.Read(header);
        const std::string version =
            image::HeaderText(header, image::kVersionOffset, image::kVersionSize);
        const std::string identity =
            image::HeaderText(header, image::kHardwareOffset, image::kHardwareSize);
        m_imageFile.Close();
        if (m_expectedHardware.empty()) m_expectedHardware = identity;
        std::string& expected =
            IsApplicationImage(entry.fileName) ? m_expectedAppVersion : m_expectedOtherVersion;
        if (expected.empty()) expected = version;
        if (!SameText(version, expected) || !SameText(identity, m_expectedHardware))
            throw uint32_t{kDloadImageCheck};
    }
    // A terminal that waits for a forced download runs its boot loader and cannot tell.
    if (!m_force) {
        std::string software, hardware;
        if (!QueryAppVersion(software, hardware)) {
            // Images go only into a terminal whose identity could be checked. One that does
            // not run its application is told apart, as the mode check would have told it.
            RefreshTerminalState();
            if (m_terminalState != TerminalStateMonitor::kApplication)
                throw uint32_t{kDloadNotNormalMode};
            throw uint32_t{kDloadImageCheck};
        }
        if (!SameText(hardware, m_expectedHardware)) throw uint32_t{kDloadImageCheck};
        if (SameText(software, m_expectedAppVersion)) AskSameVersion();
    }
    m_error = 0;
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
        const auto length = file.Open(ImagePath(entry)) ? file.Length() : std::nullopt;
        if (!length) throw uint32_t{kDloadFileOpen};
        m_progressTotal += *length;
    }
}

void FwtDloadTask::EnterDownloadMode() {
    ThrowIfCancelled();
    SwitchToDownloadMode();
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

void FwtDloadTask::SendImage(const DloadFileEntry& entry) {
    ThrowIfCancelled();
    const std::string path = ImagePath(entry);
    ImageDataReader reader;
    if (!reader.Open(path)) throw uint32_t{kDloadFileOpen};
    const uint32_t length = reader.DataLength();
    reader.Close();
    const auto type = static_cast<uint16_t>(entry.imageType);
    SendBootPacket(dload::BuildImageBegin(type, length));

    if (HasListener()) {
        m_notice.SetText(NoticeName(entry.fileName));
        SendNotice(kDloadState);
    }

    ThrowIfCancelled();
    if (!reader.Open(path)) throw uint32_t{kDloadFileOpen};
    const size_t packetSize = size_t{m_config.packetSizeKb} * 1024;
    const std::span<uint8_t> data =
        std::span(m_packetBuffer).subspan(dload::kImageDataHeaderSize, packetSize);
    uint32_t remaining = length;
    uint32_t sequence = 1;
    while (remaining != 0) {
        ThrowIfCancelled();
        // The data as it lies in the file now; one that shrank ends early and its end packet
        // is refused by the boot loader.
        const size_t got = reader.Read(data.first(std::min<size_t>(packetSize, remaining)));
        if (got == 0) break;
        SendBootPacket(
            std::span(m_packetBuffer).first(dload::BuildImageData(m_packetBuffer, sequence, got)));
        ++sequence;
        m_progressDone += got;
        remaining -= static_cast<uint32_t>(got);
        ThrowIfCancelled();
        if (HasListener()) {
            m_notice.value = static_cast<uint32_t>(m_progressTotal);
            m_notice.SetSecondValue(static_cast<uint32_t>(m_progressDone));
            SendNotice(kDloadProgress);
        }
    }
    reader.Close();
    SendBootPacket(dload::BuildImageEnd(length, type));
}

void RegisterFwtDloadTask(DloadTaskTiming timing, DloadQuestion askUser) {
    DloadTaskFactory::Instance().SetMaker(
        [timing, askUser = std::move(askUser)](uint32_t model) -> std::unique_ptr<IDloadTask> {
            if (model != DloadTaskFactory::kFwtModel) return nullptr;
            return std::make_unique<FwtDloadTask>(timing, askUser);
        });
}

}  // namespace pst
