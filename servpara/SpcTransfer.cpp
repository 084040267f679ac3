#include "servpara/SpcTransfer.h"

#include "servpara/EntryRule.h"
#include "servpara/TransferCodes.h"

namespace pst {
namespace {

constexpr size_t kSpcLength = 6;

// Malformed texts are refused before any exchange; the terminal then decides.
void CheckSpc(MainControl& control, const std::string& spc, uint32_t rejected) {
    if (const uint32_t error = SpcFormatError(spc)) throw error;
    if (!control.DIAG_UnlockSPC(spc, nullptr)) throw rejected;
}

}  // namespace

uint32_t SpcFormatError(std::string_view spc) {
    if (spc.empty()) return kErrSpcEmpty;
    if (spc.size() != kSpcLength || !IsValidEntry(entry::kSpc, spc)) return kErrSpcInvalid;
    return 0;
}

void UnlockForTable(MainControl& control, const std::string& spc, bool offlineFirst) {
    MainControlLock lock(control);
    if (offlineFirst) control.DIAG_OffLine();
    int result = kResultNoReply;
    if (control.DIAG_UnlockSPC(spc, &result)) return;
    throw result == kResultWrongSpc ? kErrSpcRejected : ResultCodeError(result);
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
