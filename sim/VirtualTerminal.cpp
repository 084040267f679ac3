/*
 * Plays the terminal's side of the diagnostic protocol: one unframed request goes in, and the
 * packets to send come out. Handle picks the application or the boot loader by m_mode. The
 * application looks the command up in tables, checks its length and calls the handler on the body
 * alone, while the boot loader's work is delegated to m_bootLoader and its outcome applied to the
 * state. What lasts lives in m_state; m_changed, m_restarted and m_settlingRestart record events
 * that the caller collects after each request.
 */
#include "sim/VirtualTerminal.h"

#include <algorithm>
#include <array>
#include <string>

#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

constexpr size_t kNvStatusOffset = 130;
constexpr size_t kVersionReplySize = 62;
// The version reply holds two such fields, 2 * 31 = 62 bytes.
constexpr size_t kVersionField = 31;
constexpr size_t kOtherVersionReplySize = 32;
constexpr size_t kModeReplySize = 10;
constexpr uint16_t kEsnItem = 0;

// Mode change requests.
constexpr uint16_t kModeOffline = 1;
constexpr uint16_t kModeReset = 2;
constexpr uint16_t kModeOnline = 4;

// Headers a current terminal names for the commands it is asked about: all in the maker's
// subsystem, the subsystem command carrying the plain command code in its low byte.
struct NamedHeader {
    // 90001 does not fit 16 bits; the cast keeps 90001 - 65536 = 24465, and 151 stays as it is.
    uint16_t commandId;  // the low 16 bits of the id the probe carries
    uint16_t subsystemCommand;
};
constexpr NamedHeader kNamedHeaders[] = {
    {static_cast<uint16_t>(90001), 0xFF26}, {static_cast<uint16_t>(90002), 0xFF27},
    {static_cast<uint16_t>(90003), 0xFF41}, {static_cast<uint16_t>(90004), 0xFF48},
    {static_cast<uint16_t>(90005), 0xFF49}, {151, 0xFF76},
};

// Reads the first byte, so the request must not be empty. A subsystem header is the command, the
// subsystem and a two-byte subsystem command.
size_t HeaderSize(std::span<const uint8_t> request) { return request[0] == kDiagSubsystem ? 4 : 1; }

// The image types of the application's two images.
bool IsApplicationImageType(uint16_t type) { return type == 4 || type == 5; }

}  // namespace

// A terminal whose saved state says its application is broken starts waiting for a download even
// when no forced boot was asked for.
VirtualTerminal::VirtualTerminal(TerminalState state, Generation generation, bool forcedBoot)
    : m_state(std::move(state)),
      m_generation(generation),
      m_forcedBoot(forcedBoot),
      m_mode(forcedBoot || m_state.applicationBroken ? TerminalMode::kForcedWait
                                                     : TerminalMode::kApplication) {}

// The whole request follows the code, so a 3-byte request gives a 4-byte error and the host can
// tell which request failed.
VirtualTerminal::Packet VirtualTerminal::ErrorResponse(uint8_t code,
                                                       std::span<const uint8_t> request) {
    Packet p(request.size() + 1);
    p[0] = code;
    std::copy(request.begin(), request.end(), p.begin() + 1);
    return p;
}

std::vector<VirtualTerminal::Packet> VirtualTerminal::Handle(std::span<const uint8_t> request) {
    std::vector<Packet> out;
    // The code below reads request[0] without looking at the size.
    if (request.empty()) return out;
    // Chatter goes ahead of the answer, so a host has to skip packets it did not ask for. Exactly
    // one answer follows.
    for (uint32_t i = 0; i < m_chatter; ++i) out.push_back(Unsolicited());
    out.push_back(m_mode == TerminalMode::kApplication ? ApplicationAnswer(request)
                                                       : BootLoaderAnswer(request));
    return out;
}

// Returns a pointer into a static table, or nullptr for a command this terminal does not serve.
// The maker and generation options decide which tables are searched, so the same request may be
// known to one terminal and unknown to another.
const VirtualTerminal::Command* VirtualTerminal::FindCommand(
    std::span<const uint8_t> request) const {
    // Each row gives the command, the subsystem command (0 for plain ones), the exact body size
    // after the header, and the handler.
    static constexpr Command kPlain[] = {
        {kDiagStatus, 0, 0, &VirtualTerminal::Status},
        {kDiagNvRead, 0, kNvBodySize, &VirtualTerminal::NvRead},
        {kDiagNvWrite, 0, kNvBodySize, &VirtualTerminal::NvWrite},
        {kDiagModeChange, 0, 2, &VirtualTerminal::ModeChange},
        {kDiagDownloadMode, 0, 0, &VirtualTerminal::EnterDownloadMode},
        {kDiagSpcUnlock, 0, 6, &VirtualTerminal::UnlockSpc},
        {kDiagPrlWrite, 0, kPrlWriteFragmentSize, &VirtualTerminal::PrlWrite},
        {kDiagPrlRead, 0, kPrlReadRequestSize, &VirtualTerminal::PrlRead},
        {kDiagVersionInfo, 0, 0, &VirtualTerminal::VersionInfo},
        {kDiagEsn, 0, 0, &VirtualTerminal::Esn},
        {kDiagPilotSets, 0, 0, &VirtualTerminal::PilotSets},
        {kDiagExtendedLogMask, 0, kAnyBody, &VirtualTerminal::ExtendedLogMask},
        {kDiagEventReport, 0, 1, &VirtualTerminal::EventReport},
        {kDiagStatusSnapshot, 0, 0, &VirtualTerminal::StatusSnapshot},
        {kDiagLogConfig, 0, kAnyBody, &VirtualTerminal::LogConfig},
    };
    // The maker's own version request.
    static constexpr Command kMakerVersion = {kDiagVersion, 0, 0, &VirtualTerminal::Versions};
    static constexpr Command kCallManager = {kDiagSubsystem, kSubCallManagerState, 0,
                                             &VirtualTerminal::CallManagerState};
    static constexpr Command kMaker[] = {
        {kDiagSubsystem, kSubAppVersion, 0, &VirtualTerminal::Versions},
        {kDiagSubsystem, kSubOtherVersion, 0, &VirtualTerminal::OtherVersion},
        {kDiagSubsystem, kSubBackupNv, kBackupSize, &VirtualTerminal::BackupNv},
        {kDiagSubsystem, kSubRestoreNv, kBackupSize, &VirtualTerminal::RestoreNv},
        {kDiagSubsystem, kSubCleanBackup, 4, &VirtualTerminal::CleanBackup},
        {kDiagSubsystem, kSubRebuildEfs, 0, &VirtualTerminal::RebuildEfs},
        {kDiagSubsystem, kSubModeQuery, 0, &VirtualTerminal::ModeQuery},
    };
    // Only a current terminal serves the headers it names.
    static constexpr Command kNamed[] = {
        {kDiagSubsystem, 0xFF26, kNvBodySize, &VirtualTerminal::NvRead},
        {kDiagSubsystem, 0xFF27, kNvBodySize, &VirtualTerminal::NvWrite},
        {kDiagSubsystem, 0xFF41, 6, &VirtualTerminal::UnlockSpc},
        {kDiagSubsystem, 0xFF48, kPrlWriteFragmentSize, &VirtualTerminal::PrlWrite},
        {kDiagSubsystem, 0xFF49, kPrlReadRequestSize, &VirtualTerminal::PrlRead},
        {kDiagSubsystem, 0xFF76, 0, &VirtualTerminal::Versions},
    };

    if (request[0] != kDiagSubsystem) {
        for (const auto& c : kPlain)
            if (c.code == request[0]) return &c;
        if (m_makerSubsystem && request[0] == kMakerVersion.code) return &kMakerVersion;
        return nullptr;
    }
    // Anything shorter lacks a full subsystem header, and the two bytes read next would lie beyond
    // its end.
    if (request.size() < 4) return nullptr;
    // Little-endian: the bytes 26 FF give 0xFF26.
    const uint16_t sub = GetLe16(request, 2);
    if (request[1] == kCallManagerSubsystem)
        return sub == kCallManager.subsystemCommand ? &kCallManager : nullptr;
    if (request[1] != kMakerSubsystem || !m_makerSubsystem) return nullptr;
    for (const auto& c : kMaker)
        if (c.subsystemCommand == sub) return &c;
    if (m_generation == Generation::kCurrent)
        for (const auto& c : kNamed)
            if (c.subsystemCommand == sub) return &c;
    return nullptr;
}

// Checks in a fixed order: boot reset, known command, length, then the handler's own error. A
// handler therefore runs only on a body of the size its table row names, and most of them index
// the body without checking again.
VirtualTerminal::Packet VirtualTerminal::ApplicationAnswer(std::span<const uint8_t> request) {
    // The boot loader's reset, sent once more when a download has finished: the application
    // takes it the same way.
    if (request.size() == 1 && request[0] == kBootReset) {
        // Reads the mark and clears it in one step, so only the first reset after a download that
        // took an image counts as the settling one.
        m_settlingRestart = std::exchange(m_newImagesUnsettled, false);
        StartApplication();
        m_restarted = true;
        return BootAck();
    }
    const Command* command = FindCommand(request);
    if (!command) return ErrorResponse(kErrBadCommand, request);
    const size_t header = HeaderSize(request);
    // The header is added to the body size, which lets one handler serve two forms: an NV read
    // takes 1 + kNvBodySize bytes as a plain command and 4 + kNvBodySize through the subsystem.
    if (command->bodySize != kAnyBody && request.size() != header + command->bodySize)
        return ErrorResponse(kErrBadLength, request);
    const Reply reply = (this->*command->handler)(request.subspan(header));
    if (reply.error) return ErrorResponse(reply.error, request);
    // A good answer repeats the request's header and adds the reply body. An empty body thus
    // answers with the header alone.
    Packet p(request.begin(), request.begin() + static_cast<ptrdiff_t>(header));
    p.insert(p.end(), reply.body.begin(), reply.body.end());
    return p;
}

// Answers the maker's mode query itself and gives everything else to m_bootLoader. Afterwards the
// outcome is applied in order: application broken, image completed, reset. The reset comes last
// because it depends on the marks the other two leave.
VirtualTerminal::Packet VirtualTerminal::BootLoaderAnswer(std::span<const uint8_t> request) {
    static constexpr uint8_t kModeQueryRequest[] = {kDiagSubsystem, kMakerSubsystem, 0x84, 0xFF};
    // The whole request must match, so a longer packet with the same start goes to the boot
    // loader.
    if (m_makerSubsystem && std::ranges::equal(request, kModeQueryRequest)) {
        Packet p(std::begin(kModeQueryRequest), std::end(kModeQueryRequest));
        const Reply reply = ModeQuery({});
        p.insert(p.end(), reply.body.begin(), reply.body.end());
        return p;
    }
    auto outcome = m_bootLoader.Handle(request);
    const bool acknowledged = outcome.answer.size() == 1 && outcome.answer[0] == kBootAck;
    // Writing an application image over the old one breaks the application until the image
    // is complete.
    if (acknowledged && request[0] == kImageBegin && request.size() >= 3 &&
        IsApplicationImageType(GetBe16(request, 1)) && !m_state.applicationBroken) {
        // Marked and saved at the beginning of the image, so that a power cut halfway leaves a
        // terminal that comes back in forced wait. An image that was not acknowledged changes
        // nothing.
        m_state.applicationBroken = true;
        m_changed = true;
    }
    if (outcome.completed) {
        // The type has to be read before the image is moved into the list.
        if (IsApplicationImageType(outcome.completed->type)) m_state.applicationBroken = false;
        m_state.images.push_back(std::move(*outcome.completed));
        m_imageTaken = true;
        m_changed = true;
    }
    if (outcome.reset) {
        // New version texts take effect only if an image was taken since download mode was
        // entered; a reset without one leaves the old versions.
        if (m_imageTaken) {
            if (m_state.nextAppVersion) m_state.softwareVersion = *m_state.nextAppVersion;
            if (m_state.nextOtherVersion) m_state.otherVersion = *m_state.nextOtherVersion;
            m_changed = true;
        }
        // Cleared before Restart, which would otherwise send the terminal back into forced wait. A
        // broken application still sends it there.
        m_forcedBoot = false;
        // Passes the fact of a download on to the application, whose next reset uses it to report
        // a settling restart.
        m_newImagesUnsettled = m_imageTaken;
        Restart();
        m_restarted = true;
    }
    return std::move(outcome.answer);
}

// Starts the application first to clear the session, then overrides the mode if the application
// cannot or must not run.
void VirtualTerminal::Restart() {
    StartApplication();
    if (m_forcedBoot || m_state.applicationBroken) m_mode = TerminalMode::kForcedWait;
}

// Drops what a real restart forgets: the offline mode, the SPC unlock, a half-done image or PRL
// transfer and the log mask. m_state is not touched.
void VirtualTerminal::StartApplication() {
    m_mode = TerminalMode::kApplication;
    m_offline = false;
    m_spcUnlocked = false;
    m_bootLoader.Restart();
    m_prl.Abort();
    m_logMask.Clear();
}

// Leaves m_restarted alone: the caller knows it cut the power and sets the quiet time itself.
void VirtualTerminal::PowerCycle() { Restart(); }

VirtualTerminal::Reply VirtualTerminal::Status(std::span<const uint8_t>) {
    // Fields not set below are sent as zeros.
    StatusReply status{};
    PutLe32(status.esn, 0, m_state.esn);
    PutLe16(status.entryReason, 0, m_offline ? kEntryReasonOffline : 0);
    // The struct consists of byte fields only and its size is asserted as 47, so there is no
    // padding and its memory is the reply.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&status);
    return {0, std::vector<uint8_t>(bytes, bytes + sizeof status)};
}

// Answers a probe in the layout of an NV item: signature, the id asked about, then a found mark
// and the header to use. For id 24465 bytes 6 to 10 are 1, kDiagSubsystem, kMakerSubsystem, 26 FF.
NvData VirtualTerminal::ProbeAnswer(const NvData& request) const {
    NvData data{};
    PutLe32(data, 0, kProbeSignature);
    const uint16_t id = GetLe16(request, 4);
    PutLe16(data, 4, id);
    // Other generations return the signature and id with the found mark left at 0, as does a
    // current one for an id it has no header for.
    if (m_generation != Generation::kCurrent) return data;
    for (const auto& named : kNamedHeaders) {
        if (named.commandId != id) continue;
        data[6] = 1;
        data[7] = kDiagSubsystem;
        data[8] = kMakerSubsystem;
        PutLe16(data, 9, named.subsystemCommand);
    }
    return data;
}

VirtualTerminal::Reply VirtualTerminal::NvRead(std::span<const uint8_t> body) {
    // The reply starts as a copy of the request, so after a failed read the item and data go back
    // as they came and only the status differs.
    Reply r{0, std::vector<uint8_t>(body.begin(), body.end())};
    const uint16_t item = GetLe16(body, 0);
    NvData data;
    // The request's data are taken in, since a probe is recognised by them and the store is given
    // them too.
    std::copy_n(body.begin() + 2, kNvDataSize, data.begin());
    uint16_t status = kNvDone;
    if (item == kEsnItem) {
        // The probe belongs to the maker's terminals; any other reads item 0 as asked.
        if (m_makerSubsystem && m_generation != Generation::kLegacy &&
            GetLe32(data, 0) == kProbeSignature) {
            data = ProbeAnswer(data);
        } else {
            // The buffer still holds the request's data, which would otherwise follow the four ESN
            // bytes.
            data.fill(0);
            PutLe32(data, 0, m_state.esn);
        }
    } else {
        status = m_state.nv.Read(item, data);
    }
    if (status == kNvDone) std::copy(data.begin(), data.end(), r.body.begin() + 2);
    PutLe16(r.body, kNvStatusOffset, status);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::NvWrite(std::span<const uint8_t> body) {
    // A locked terminal answers with an error packet. A write refused for the item itself gets a
    // normal reply with a status instead.
    if (m_spcLock && !m_spcUnlocked) return {kErrSpcLocked, {}};
    Reply r{0, std::vector<uint8_t>(body.begin(), body.end())};
    const uint16_t item = GetLe16(body, 0);
    NvData data;
    std::copy_n(body.begin() + 2, kNvDataSize, data.begin());
    // The ESN lives outside the store, so it is refused here before the store is asked.
    const uint16_t status = item == kEsnItem ? uint16_t{kNvReadOnly} : m_state.nv.Write(item, data);
    if (status == kNvDone) m_changed = true;
    PutLe16(r.body, kNvStatusOffset, status);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::ModeChange(std::span<const uint8_t> body) {
    switch (GetLe16(body, 0)) {
        case kModeOffline:
            m_offline = true;
            break;
        case kModeReset:
            // Same handling as the boot reset in ApplicationAnswer, so either kind of reset can be
            // the one that ends a download.
            m_settlingRestart = std::exchange(m_newImagesUnsettled, false);
            StartApplication();
            m_restarted = true;
            break;
        case kModeOnline:
            m_offline = false;
            break;
        default:
            // An unknown mode is refused before anything has changed.
            return {kErrBadParameter, {}};
    }
    return {0, std::vector<uint8_t>(body.begin(), body.end())};
}

// Switches to the boot loader while the request is still being answered: this answer goes out in
// the application's form, and the next request meets the boot loader. The flag m_restarted makes
// the server quiet in between.
VirtualTerminal::Reply VirtualTerminal::EnterDownloadMode(std::span<const uint8_t>) {
    m_mode = TerminalMode::kBootLoader;
    m_spcUnlocked = false;
    m_restarted = true;
    m_bootLoader.Restart();
    m_prl.Abort();
    // Each download starts its own record, so a reset without a new image does not count an
    // earlier one.
    m_imageTaken = false;
    // The list describes the latest download only. An empty list needs no clearing and so causes
    // no save.
    if (!m_state.images.empty()) {
        m_state.images.clear();
        m_changed = true;
    }
    return {};
}

VirtualTerminal::Reply VirtualTerminal::UnlockSpc(std::span<const uint8_t> body) {
    // Lengths count as well as digits. A wrong code also takes back an earlier unlock, and the
    // host gets a normal reply with 0 rather than an error.
    m_spcUnlocked = std::ranges::equal(
        body, m_state.spc, [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
    return {0, {static_cast<uint8_t>(m_spcUnlocked ? 1 : 0)}};
}

VirtualTerminal::Reply VirtualTerminal::PrlWrite(std::span<const uint8_t> body) {
    if (m_spcLock && !m_spcUnlocked) return {kErrSpcLocked, {}};
    // The transfer may or may not write the stored PRL on a given fragment. Comparing before and
    // after finds out, and fragments that change nothing cause no save.
    const Prl before = m_state.prl;
    const auto reply = m_prl.Write(body.first<kPrlWriteFragmentSize>(), m_state.prl);
    if (m_state.prl != before) m_changed = true;
    return {0, {reply.begin(), reply.end()}};
}

// Reads straight from the stored PRL and needs no unlock, unlike writing.
VirtualTerminal::Reply VirtualTerminal::PrlRead(std::span<const uint8_t> body) {
    const auto reply = PrlTransfer::Read(body.first<kPrlReadRequestSize>(), m_state.prl);
    return {0, {reply.begin(), reply.end()}};
}

VirtualTerminal::Reply VirtualTerminal::Versions(std::span<const uint8_t>) {
    Reply r{0, std::vector<uint8_t>(kVersionReplySize, 0)};
    // The fields start at bytes 0 and 31. Valid texts have at most 30 characters, which leaves
    // room for a zero in each.
    PutText(std::span(r.body).first(kVersionField), m_state.softwareVersion);
    PutText(std::span(r.body).subspan(kVersionField, kVersionField), m_state.hardwareId);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::OtherVersion(std::span<const uint8_t>) {
    Reply r{0, std::vector<uint8_t>(kOtherVersionReplySize, 0)};
    PutText(r.body, m_state.otherVersion);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::BackupNv(std::span<const uint8_t> body) {
    // Replaces any earlier backup, so there is at most one; it is part of the state and survives
    // power cycles.
    m_state.backup = NvBackup{body[0], m_state.nv.Items(), m_state.prl};
    m_changed = true;
    Reply r{0, std::vector<uint8_t>(kBackupSize, 0)};
    // Byte 0 is the result, 0 for success, and byte 1 repeats the type from the request.
    r.body[1] = body[0];
    return r;
}

VirtualTerminal::Reply VirtualTerminal::RestoreNv(std::span<const uint8_t> body) {
    Reply r{0, std::vector<uint8_t>(kBackupSize, 0)};
    r.body[1] = body[0];
    if (!m_state.backup) {
        // With no backup the result is 1, and the live values are left as they are.
        r.body[0] = 1;
        return r;
    }
    // The backup is copied, not used up, so it can be restored again until CleanBackup removes it.
    m_state.nv.ReplaceValues(m_state.backup->items);
    m_state.prl = m_state.backup->prl;
    m_changed = true;
    return r;
}

// Succeeds with the same reply whether or not a backup exists, but only a real removal marks the
// state as changed.
VirtualTerminal::Reply VirtualTerminal::CleanBackup(std::span<const uint8_t>) {
    if (m_state.backup) {
        m_state.backup.reset();
        m_changed = true;
    }
    return {0, std::vector<uint8_t>(4, 0)};
}

VirtualTerminal::Reply VirtualTerminal::RebuildEfs(std::span<const uint8_t>) {
    // A new file system holds no values; the read-only marks and the backup survive.
    m_state.nv.ClearValues();
    // The PRL goes back to no data and 0 bits, which Validate accepts.
    m_state.prl = {};
    m_changed = true;
    return {0, std::vector<uint8_t>(4, 0)};
}

// Also called by BootLoaderAnswer, so a host can ask for the mode in whichever state the terminal
// is.
VirtualTerminal::Reply VirtualTerminal::ModeQuery(std::span<const uint8_t>) {
    Reply r{0, std::vector<uint8_t>(kModeReplySize, 0)};
    r.body[0] = static_cast<uint8_t>(m_mode);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::VersionInfo(std::span<const uint8_t>) {
    return {0, VersionInfoBody(m_state)};
}

VirtualTerminal::Reply VirtualTerminal::Esn(std::span<const uint8_t>) {
    Reply r{0, std::vector<uint8_t>(4)};
    // Little-endian, unlike the state file: 0x8F00A1B2 goes out as B2 A1 00 8F.
    PutLe32(r.body, 0, m_state.esn);
    return r;
}

VirtualTerminal::Reply VirtualTerminal::CallManagerState(std::span<const uint8_t>) {
    return {0, CallManagerStateBody(m_state, m_offline)};
}

VirtualTerminal::Reply VirtualTerminal::LogConfig(std::span<const uint8_t> body) {
    return m_logMask.Configure(body);
}

VirtualTerminal::Reply VirtualTerminal::ExtendedLogMask(std::span<const uint8_t> body) {
    return m_logMask.Extended(body);
}

// Events on or off: the idle terminal has none to report either way.
VirtualTerminal::Reply VirtualTerminal::EventReport(std::span<const uint8_t>) {
    return {0, {0, 0}};  // the length of the events that follow
}

VirtualTerminal::Reply VirtualTerminal::StatusSnapshot(std::span<const uint8_t>) {
    return {0, StatusSnapshotBody(m_state, m_offline)};
}

VirtualTerminal::Reply VirtualTerminal::PilotSets(std::span<const uint8_t>) {
    return {0, PilotSetsBody(m_offline)};
}

// Builds a packet nobody asked for, in a form that fits the mode. The boot loader sends traces;
// the application alternates, with print messages for odd counts and texts for even ones.
VirtualTerminal::Packet VirtualTerminal::Unsolicited() {
    // Counts across modes and callers, so successive packets differ and can be told apart.
    const uint32_t n = ++m_unsolicitedCount;
    if (m_mode != TerminalMode::kApplication) {
        // Boot trace: format length, format, a zero, three big-endian arguments.
        static constexpr std::string_view kFormat = "block %d of %d, flags %x";
        // The format has 24 characters, so the packet is 24 + 15 = 39 bytes: code, length, text, a
        // zero and 12 argument bytes. The arguments start at 27, 31 and 35.
        Packet p(kFormat.size() + 15, 0);
        p[0] = kBootTrace;
        p[1] = static_cast<uint8_t>(kFormat.size());
        std::copy(kFormat.begin(), kFormat.end(), p.begin() + 2);
        PutBe32(p, kFormat.size() + 3, n);
        PutBe32(p, kFormat.size() + 7, n + 1);
        PutBe32(p, kFormat.size() + 11, 0xA5);
        return p;
    }
    if (n % 2 == 0) {
        // Text: a zero, then 50 text bytes and a terminating zero.
        Packet p(53, 0);
        p[0] = kTextMessage;
        // The span covers bytes 2 to 52; byte 1 keeps the leading zero.
        PutText(std::span(p).subspan(2, 51), "MV215 event " + std::to_string(n));
        return p;
    }
    // Print message: count, dropped, total, level, file (13), line, format (40), three
    // arguments and a time stamp, 87 bytes in all.
    Packet p(87, 0);
    // With the code at byte 0, the count is at 1, the total at 7, the level at 11, the file at 12,
    // the line at 25, the format at 27 and the arguments at 67, 71 and 75. The time stamp from
    // byte 79 stays zero.
    p[0] = kPrintMessage;
    PutLe16(p, 1, 1);
    PutLe32(p, 7, n);
    p[11] = 1;
    PutText(std::span(p).subspan(12, 13), "simterm.c");
    // The line number moves between 100 and 149, so n = 51 gives 101 again.
    PutLe16(p, 25, static_cast<uint16_t>(100 + n % 50));
    PutText(std::span(p).subspan(27, 40), "heartbeat %d, rssi %d, state %d");
    PutLe32(p, 67, n);
    PutLe32(p, 71, 85);
    PutLe32(p, 75, static_cast<uint32_t>(m_mode));
    return p;
}

}  // namespace pst::sim
