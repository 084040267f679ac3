// The exchanges of the download with the terminal: each sends its packet, takes the answer by
// its key and throws the task's code where the exchange fails.

#include <algorithm>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/platform/Tick.h"
#include "download/BootPacketSender.h"
#include "download/DloadWords.h"
#include "download/DownloadPackets.h"
#include "download/FwtDloadTask.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"

namespace pst {

using namespace dload_words;

namespace {

constexpr uint32_t kModeChangeWaitMs = 5000;
constexpr int kModeChangeTries = 3;
constexpr uint32_t kDownloadModeWaitMs = 5000;
// A terminal that refuses the switch in its current mode is taken offline once and asked
// again, up to this many requests in all.
constexpr int kDownloadModeRequests = 5;
constexpr uint32_t kAppVersionWaitMs = 4000;
constexpr uint32_t kShortAnswerWaitMs = 1000;

// A time-out in milliseconds from a configured count of units; a negative count waits not at
// all.
uint32_t WaitMs(int32_t units, uint32_t unitMs) {
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{units} * unitMs, 0, UINT32_MAX));
}

[[noreturn]] void FailWithLinkError(const HdlcLink& link) {
    const int code = link.GetLastError();
    throw static_cast<uint32_t>(code != 0 ? code : kLinkTimeout);
}

}  // namespace

void FwtDloadTask::SendBootPacket(std::span<const uint8_t> packet, const std::string& what) {
    if (packet.empty()) return;
    const int tries = m_config.retryCount;
    BootPacketSender sender(*m_link, m_timing.ackWaitMs, [this] { ThrowIfCancelled(); });
    // A terminal may restart before its acknowledgement of the reset is out: the wait for its
    // application that follows a reset tells whether it took.
    const bool reset = packet.size() == 1 && packet[0] == dload::kResetCode;
    bool modeSeen = false;  // asked again after each failed try while the terminal is silent
    for (int attempt = 1; attempt <= tries; ++attempt) {
        ThrowIfCancelled();
        // A late answer to an earlier try must not stand for this one.
        if (attempt > 1 || m_run.lateAnswersPossible) sender.DropLateAnswers();
        m_run.lateAnswersPossible = attempt > 1;
        if (!m_link->Send(2, packet.data(), static_cast<int>(packet.size())))
            FailWithLinkError(*m_link);
        const BootPacketSender::Answer answer = sender.AwaitAck(packet[0]);
        if (answer.code == 0) return;
        const bool refused = IsRefusal(static_cast<int>(answer.code));
        if (!refused && !dload::IsNakError(answer.code) && answer.code != kLinkTimeout)
            throw answer.code;  // the line itself failed
        m_run.lateAnswersPossible = true;
        // A terminal that restarted or left its boot loader takes nothing more, so the run ends
        // now instead of sending the rest into the void. One that lost its power is silent
        // when first asked and may answer the next try as a fresh boot loader, with a Nak.
        if (!modeSeen) {
            RefreshTerminalState();
            modeSeen = m_terminalState != TerminalStateMonitor::kNoAnswer &&
                       m_terminalState != TerminalStateMonitor::kUnknown;
            if (reset && m_terminalState == TerminalStateMonitor::kApplication) return;
            if (m_terminalState == TerminalStateMonitor::kApplication ||
                m_terminalState == TerminalStateMonitor::kForcedDownload) {
                m_terminalRestarted = true;
                Fail(answer.code == kLinkTimeout ? uint32_t{kDloadNoAnswer} : answer.code,
                     Words(kTextPacketLostTerminal,
                           {what, answer.words, ModeWords(m_terminalState)}));
            }
        }
        if (reset && answer.code == kLinkTimeout && attempt == tries) return;
        // An error response comes from no boot loader: nothing is gained by sending again.
        if (refused || attempt == tries)
            Fail(answer.code == kLinkTimeout ? uint32_t{kDloadNoAnswer} : answer.code,
                 Words(kTextPacketNotAcknowledged, {what, attempt, answer.words}));
    }
}

void FwtDloadTask::ResetTerminal() { SendBootPacket(dload::kResetPacket, Words(kTextResetPacket)); }

void FwtDloadTask::ChangeMode(uint16_t mode) {
    const auto request = diag::BuildModeChange(mode);
    uint8_t answer[dload::kModeChangeAnswerSize] = {};
    int length = 0;
    for (int i = 0; i < kModeChangeTries; ++i) {
        if (!m_link->Send(0, request.data(), static_cast<int>(request.size()))) continue;
        if (m_link->Receive(answer, sizeof answer, length, MakeMatchKey(diag::kModeChangeCode),
                            kModeChangeWaitMs)) {
            // The terminal needs a moment in its new mode before it takes the next request.
            SleepMs(m_timing.modeChangeMs);
            return;
        }
    }
    FailWithLinkError(*m_link);
}

void FwtDloadTask::SwitchToDownloadMode() {
    const auto& request = diag::kDownloadModeRequest;
    uint8_t answer[dload::kDownloadModeAnswerSize] = {};
    int length = 0;
    bool offline = false;
    for (int sent = 1;; ++sent) {
        if (!m_link->Send(0, request.data(), static_cast<int>(request.size())))
            FailWithLinkError(*m_link);
        if (m_link->Receive(answer, sizeof answer, length, MakeMatchKey(diag::kDownloadModeCode),
                            kDownloadModeWaitMs))
            return;
        if (m_link->GetLastError() != kLinkBadMode || sent == kDownloadModeRequests)
            FailWithLinkError(*m_link);
        if (!offline) {
            ChangeMode(diag::kModeOffline);
            offline = true;
        }
    }
}

bool FwtDloadTask::MakerExchange(uint16_t command, std::span<const uint8_t> payload,
                                 std::span<uint8_t> answer, uint32_t timeoutMs, int tries) {
    const PacketHeader header = diag::MakerHeader(command);
    for (int i = 0; i < tries; ++i) {
        if (!m_link->SendPacket(header, payload.data(), static_cast<int>(payload.size()))) continue;
        int length = 0;
        if (m_link->ReceivePacket(header, answer.data(), static_cast<int>(answer.size()), length,
                                  timeoutMs))
            return true;
    }
    return false;
}

bool FwtDloadTask::QueryAppVersion(std::string& software, std::string& hardware) {
    uint8_t answer[diag::kVersionBodySize] = {};
    if (!MakerExchange(diag::kAppVersionCommand, {}, answer, kAppVersionWaitMs, 1)) return false;
    auto version = diag::ParseVersion(answer);
    software = std::move(version.software);
    hardware = std::move(version.hardware);
    return true;
}

bool FwtDloadTask::QueryOtherVersion(std::string& version) {
    uint8_t answer[diag::kOtherVersionSize] = {};
    if (!MakerExchange(diag::kOtherVersionCommand, {}, answer, kShortAnswerWaitMs,
                       m_config.retryCount))
        throw uint32_t{kDloadNoAnswer};
    version = diag::ParseOtherVersion(answer);
    return true;
}

bool FwtDloadTask::QueryEsn(uint32_t& esn) {
    const auto& request = diag::kStatusRequest;
    uint8_t answer[diag::kStatusBodySize] = {};
    for (int i = 0; i < m_config.retryCount; ++i) {
        int length = 0;
        if (!m_link->Send(0, request.data(), static_cast<int>(request.size())) ||
            !m_link->ReceivePacket(PacketHeader::Command(diag::kStatusCode), answer,
                                   static_cast<int>(sizeof answer), length, kShortAnswerWaitMs))
            continue;
        if (const auto status = diag::ParseStatus({answer, static_cast<size_t>(length)})) {
            esn = status->esn;
            return true;
        }
    }
    return false;
}

bool FwtDloadTask::BackupNv() {
    const auto request = diag::BuildNvBackupBody(m_config.backupDataType);
    uint8_t answer[diag::kNvBackupSize] = {};
    if (!MakerExchange(diag::kBackupNvCommand, request, answer,
                       WaitMs(m_config.backupWaitTime, 1000), m_config.retryCount))
        throw uint32_t{kDloadNoAnswer};
    return diag::ParseNvBackupAnswer(answer);
}

void FwtDloadTask::RestoreNv() {
    ChangeMode(diag::kModeOffline);
    // Sent once: whatever the terminal answers, the run's end does not send it again.
    m_run.restorePending = false;
    const auto request = diag::BuildNvBackupBody(m_config.backupDataType);
    uint8_t answer[diag::kNvBackupSize] = {};
    if (!MakerExchange(diag::kRestoreNvCommand, request, answer,
                       WaitMs(m_config.restoreWaitTime, 100), m_config.retryCount)) {
        Logger::Instance().LogCode(kTextRestoreFailed);
        Fail(kDloadNoAnswer, TextTable::Instance().Text(kTextRestoreNoAnswer));
    }
    if (diag::ParseNvBackupAnswer(answer)) {
        Logger::Instance().LogCode(kTextRestoreDone);
        ForgetBackupNote();
        return;
    }
    // A refused restore is a failed run: the images are in, the NV data is not.
    Logger::Instance().LogCode(kTextRestoreFailed);
    throw uint32_t{kDloadRestoreRefused};
}

void FwtDloadTask::CleanBackup() {
    const auto request = diag::BuildCleanBackupBody();
    uint8_t answer[diag::kCleanBackupSize] = {};
    const bool answered = MakerExchange(diag::kCleanBackupCommand, request, answer,
                                        kShortAnswerWaitMs, m_config.retryCount);
    Logger::Instance().LogCode(answered ? kTextCleanDone : kTextCleanNoAnswer);
    // The terminal deleted its backup: there is nothing left to restore.
    if (answered) ForgetBackupNote();
}

void FwtDloadTask::RebuildEfs() {
    ChangeMode(diag::kModeOffline);
    uint8_t answer[diag::kRebuildEfsAnswerSize] = {};
    // The terminal may be busy rebuilding; a missing answer is no failure.
    MakerExchange(diag::kRebuildEfsCommand, {}, answer, kShortAnswerWaitMs, m_config.retryCount);
    ChangeMode(diag::kModeReset);
}

}  // namespace pst
