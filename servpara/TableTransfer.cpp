/*
 * Runs the SPC and mode steps around a page's table transfer. The outer functions hold the device
 * lock from the SPC check to the page's last item, and the steps inside take it again on the same
 * thread.
 */
#include "servpara/TableTransfer.h"

#include "servpara/SpcTransfer.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

constexpr uint16_t kModeOffline = 1;
constexpr uint16_t kModeReset = 2;

}  // namespace

void TableTransfer::ReadCurrentTable(const std::string& spc, ITablePage& page) {
    MainControlLock lock(m_control);
    BeginRead(spc);
    page.ReadTable();
}

void TableTransfer::WriteCurrentTable(const std::string& spc, ITablePage& page) {
    MainControlLock lock(m_control);
    BeginWrite(spc);
    page.WriteTable();
}

void TableTransfer::BeginRead(const std::string& spc) { CheckWindowSpc(m_control, spc); }

void TableTransfer::BeginWrite(const std::string& spc) {
    MainControlLock lock(m_control);
    CheckWindowSpc(m_control, spc);
    // Noted before the command goes, so the trail has it even if the mode change raises.
    TrailRecorder::OfflineSent();
    m_control.DIAG_ModeChange(kModeOffline);
}

void TableTransfer::ResetTerminal() {
    MainControlLock lock(m_control);
    TrailRecorder::OfflineSent();
    m_control.DIAG_ModeChange(kModeOffline);
    m_control.DIAG_ModeChange(kModeReset);
}

}  // namespace pst
