#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sim/BootLoader.h"
#include "sim/GenericReplies.h"
#include "sim/PrlTransfer.h"
#include "sim/StatusReply.h"
#include "sim/TerminalState.h"

namespace pst::sim {

// Request codes the terminal's application serves.
inline constexpr uint8_t kDiagStatus = 0x0C;
inline constexpr uint8_t kDiagNvRead = 0x26;
inline constexpr uint8_t kDiagNvWrite = 0x27;
inline constexpr uint8_t kDiagModeChange = 0x29;
inline constexpr uint8_t kDiagDownloadMode = 0x3A;
inline constexpr uint8_t kDiagSpcUnlock = 0x41;
inline constexpr uint8_t kDiagPrlWrite = 0x48;
inline constexpr uint8_t kDiagPrlRead = 0x49;
inline constexpr uint8_t kDiagSubsystem = 0x4B;
inline constexpr uint8_t kDiagVersion = 0x76;
inline constexpr uint8_t kMakerSubsystem = 0xC9;

// Commands of the maker's subsystem.
inline constexpr uint16_t kSubAppVersion = 0xFF03;
inline constexpr uint16_t kSubOtherVersion = 0xFF22;
inline constexpr uint16_t kSubBackupNv = 0xFF80;
inline constexpr uint16_t kSubRestoreNv = 0xFF81;
inline constexpr uint16_t kSubCleanBackup = 0xFF82;
inline constexpr uint16_t kSubRebuildEfs = 0xFF83;
inline constexpr uint16_t kSubModeQuery = 0xFF84;
// Request and answer body of the backup and the restore.
inline constexpr size_t kBackupSize = 12;

// Unsolicited frames.
inline constexpr uint8_t kPrintMessage = 0x1F;
inline constexpr uint8_t kTextMessage = 0x7A;
inline constexpr uint8_t kBootTrace = 0xFE;

inline constexpr uint32_t kProbeSignature = 0x0600A725;
inline constexpr size_t kNvBodySize = 132;  // item, data, status

enum class Generation { kLegacy, kCurrent, kCurrentNoHeader };

// What the mode query reports.
enum class TerminalMode : uint8_t { kApplication = 1, kBootLoader = 2, kForcedWait = 3 };

// The terminal's protocol side: its application, the maker's subsystem and the download boot
// loader, over a TerminalState. One request packet in (frame check removed), its answer out.
class VirtualTerminal {
public:
    using Packet = std::vector<uint8_t>;

    VirtualTerminal(TerminalState state, Generation generation, bool forcedBoot);

    // The answer to one request, preceded by the unsolicited frames asked for with SetChatter.
    std::vector<Packet> Handle(std::span<const uint8_t> request);
    // Unsolicited frames to put before each answer.
    void SetChatter(uint32_t framesBeforeEachAnswer) { m_chatter = framesBeforeEachAnswer; }
    // Service programming lock: NV and PRL writes are answered with error response 0x42 until
    // the right SPC is given; a wrong SPC and every restart lock the terminal again.
    void SetSpcLock(bool locked) { m_spcLock = locked; }
    // Without the maker's subsystem the terminal is any maker's CDMA terminal: it refuses the
    // subsystem's requests and the maker's version request, and answers only the common ones.
    void SetMakerSubsystem(bool present) { m_makerSubsystem = present; }
    // The next unsolicited frame: print messages and texts from the application, boot traces
    // from the boot loader.
    Packet Unsolicited();
    // Power lost and back: the terminal starts as it does at power-on.
    void PowerCycle();

    TerminalMode Mode() const { return m_mode; }
    bool Offline() const { return m_offline; }
    const TerminalState& State() const { return m_state; }
    // Whether the stored state changed since the last call.
    bool TakeStateChanged() { return std::exchange(m_changed, false); }
    // Whether the last request made the terminal restart (into its boot loader or its
    // application) since the last call.
    bool TakeRestarted() { return std::exchange(m_restarted, false); }
    // Whether that restart was the first reset from its application after a download wrote
    // images (the reset that ends the download), since the last call.
    bool TakeSettlingRestart() { return std::exchange(m_settlingRestart, false); }

    static Packet ErrorResponse(uint8_t code, std::span<const uint8_t> request);

private:
    using Reply = Answer;
    using Handler = Reply (VirtualTerminal::*)(std::span<const uint8_t> body);
    struct Command {
        uint8_t code;
        uint16_t subsystemCommand;  // for the maker's subsystem only
        size_t bodySize;            // kAnyBody: the handler checks the length
        Handler handler;
    };
    static constexpr size_t kAnyBody = SIZE_MAX;

    Packet ApplicationAnswer(std::span<const uint8_t> request);
    Packet BootLoaderAnswer(std::span<const uint8_t> request);
    const Command* FindCommand(std::span<const uint8_t> request) const;

    Reply Status(std::span<const uint8_t> body);
    Reply NvRead(std::span<const uint8_t> body);
    Reply NvWrite(std::span<const uint8_t> body);
    Reply ModeChange(std::span<const uint8_t> body);
    Reply EnterDownloadMode(std::span<const uint8_t> body);
    Reply UnlockSpc(std::span<const uint8_t> body);
    Reply PrlWrite(std::span<const uint8_t> body);
    Reply PrlRead(std::span<const uint8_t> body);
    Reply Versions(std::span<const uint8_t> body);
    Reply OtherVersion(std::span<const uint8_t> body);
    Reply BackupNv(std::span<const uint8_t> body);
    Reply RestoreNv(std::span<const uint8_t> body);
    Reply CleanBackup(std::span<const uint8_t> body);
    Reply RebuildEfs(std::span<const uint8_t> body);
    Reply ModeQuery(std::span<const uint8_t> body);
    Reply VersionInfo(std::span<const uint8_t> body);
    Reply Esn(std::span<const uint8_t> body);
    Reply CallManagerState(std::span<const uint8_t> body);
    Reply LogConfig(std::span<const uint8_t> body);
    Reply ExtendedLogMask(std::span<const uint8_t> body);
    Reply EventReport(std::span<const uint8_t> body);
    Reply StatusSnapshot(std::span<const uint8_t> body);
    Reply PilotSets(std::span<const uint8_t> body);

    NvData ProbeAnswer(const NvData& request) const;
    void StartApplication();
    // Starts as at power-on: the application, or the wait for a forced download when the
    // terminal was started so or its application is broken.
    void Restart();

    TerminalState m_state;
    Generation m_generation;
    bool m_forcedBoot;
    TerminalMode m_mode;
    bool m_offline = false;
    bool m_changed = false;
    bool m_restarted = false;
    bool m_newImagesUnsettled = false;  // runs images of a download, not reset since
    bool m_settlingRestart = false;
    bool m_imageTaken = false;  // an image completed since the boot loader started
    BootLoader m_bootLoader;
    PrlTransfer m_prl;
    uint32_t m_chatter = 0;
    bool m_spcLock = false;
    bool m_spcUnlocked = false;
    bool m_makerSubsystem = true;
    LogMask m_logMask;
    uint32_t m_unsolicitedCount = 0;
};

}  // namespace pst::sim
