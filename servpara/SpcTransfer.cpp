#include "servpara/SpcTransfer.h"

#include "servpara/EntryRule.h"
#include "servpara/NvItemTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

constexpr size_t kSpcLength = 6;

// Unlocks once. Only the terminal's refusal is a wrong SPC; a lost answer is not sent again,
// since a terminal that counts wrong codes would count a wrong one twice.
void Unlock(MainControl& control, const std::string& spc, uint32_t rejected) {
    int result = kResultNoReply;
    bool sent = false;
    if (control.DIAG_UnlockSPC(spc, &result, &sent)) return;
    const uint32_t failure = ResultFailure(control, result);
    const bool silent = result == kResultNoReply && !IsRefusal(static_cast<int>(failure));
    // The command probe before the SPC may be what got no answer: then no SPC went out.
    const SpcFailure how = result == kResultWrongSpc ? SpcFailure::kRejected
                           : !silent                 ? SpcFailure::kFailed
                           : sent                    ? SpcFailure::kNoAnswer
                                                     : SpcFailure::kProbeNoAnswer;
    TrailRecorder::SpcFailed(how);
    if (result == kResultWrongSpc) throw rejected;
    if (how == SpcFailure::kNoAnswer) throw kErrSpcNoAnswer;
    if (how == SpcFailure::kProbeNoAnswer) throw kErrSpcProbeNoAnswer;
    throw failure;
}

// Malformed texts are refused before any exchange; the terminal then decides.
void CheckSpc(MainControl& control, const std::string& spc, uint32_t rejected) {
    if (const uint32_t error = SpcFormatError(spc)) throw error;
    Unlock(control, spc, rejected);
}

}  // namespace

uint32_t SpcFormatError(std::string_view spc) {
    if (spc.empty()) return kErrSpcEmpty;
    if (spc.size() != kSpcLength || !IsValidEntry(entry::kSpc, spc)) return kErrSpcInvalid;
    return 0;
}

void UnlockForTable(MainControl& control, const std::string& spc, bool offlineFirst) {
    MainControlLock lock(control);
    if (offlineFirst) {
        TrailRecorder::OfflineSent();
        control.DIAG_OffLine();
    }
    Unlock(control, spc, kErrSpcRejected);
}

void CheckPageSpc(MainControl& control, const std::string& spc) {
    MainControlLock lock(control);
    CheckSpc(control, spc, kErrSpcInvalid);
}

void CheckWindowSpc(MainControl& control, const std::string& spc) {
    MainControlLock lock(control);
    CheckSpc(control, spc, kErrWindowSpcRejected);
}

}  // namespace pst
