/*
 * Connects the page models, their transfers and parameter files. A read fills a model from the
 * terminal. The NAM, MIP and Others writes do the same first, import the file over the result and
 * then send the model, so the import has to come after the read and before the write.
 * WriteCurrentNam skips the read because it sends a single value from the file. The writes go
 * through WriteAndVerify, which leaves its findings in m_mismatched.
 */
#include "servpara/PageFileTransfer.h"

#include <algorithm>

#include "servpara/IQuestion.h"
#include "servpara/MipTransfer.h"
#include "servpara/NamTransfer.h"
#include "servpara/OthersTransfer.h"
#include "servpara/SpcTransfer.h"
#include "servpara/TableTransfer.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

// Hands the result on so that it can wrap an import call directly. A single refused value is
// enough to throw, which keeps a partly accepted file from being written.
ImportResult Loaded(const ImportResult& result) {
    if (!result.opened || !result.refused.empty()) throw PageFileTransfer::kErrFileChanged;
    return result;
}

// A file never holds shared secrets, so the one question an Add can ask has no use here.
class GoOn : public IQuestion {
    bool AskYesNo(uint32_t, uint32_t) override { return true; }
};

}  // namespace

bool HoldsMipProfile(const ImportResult& result) {
    return std::any_of(result.found.begin(), result.found.end(),
                       [](const std::string& key) { return MipPageModel::IsProfileKey(key); });
}

// The tab is selected before each move because the table call takes no NAM of its own. A NAM that
// throws ends the loop: with 0 and 1 given, a failure at 0 leaves 1 untouched.
void PageFileTransfer::MoveNams(NamPageModel& model, const std::vector<size_t>& nams, bool write) {
    MainControlLock lock(m_control);
    NamTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    TableTransfer table(m_control);
    for (size_t nam : nams) {
        model.SelectTab(nam);
        if (write)
            table.WriteCurrentTable(m_spc, transfer);
        else
            table.ReadCurrentTable(m_spc, transfer);
    }
}

void PageFileTransfer::ReadNams(NamPageModel& model, const std::vector<size_t>& nams) {
    MoveNams(model, nams, false);
}

void PageFileTransfer::ReadMip(MipPageModel& model) {
    MainControlLock lock(m_control);
    MipTransfer transfer(m_control, model);
    TableTransfer(m_control).ReadCurrentTable(m_spc, transfer);
    // Edit runs only when there is a first row to select; with no profile in the list the fields
    // are left alone.
    if (model.SelectRow(0)) model.Edit();
}

void PageFileTransfer::ReadOthers(OthersPageModel& model) {
    MainControlLock lock(m_control);
    // The emergency codes as the page shows them.
    model.SetChecked(OthersPageModel::Check::kEnableEcc, true);
    OthersTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    TableTransfer(m_control).ReadCurrentTable(m_spc, transfer);
}

template <class Write>
void PageFileTransfer::WriteAndVerify(const Write& write) {
    // Emptied first, so that a write that throws or is not verified does not leave the list of an
    // earlier one.
    m_mismatched.clear();
    // Has to exist before the write starts: the read-back works from what was recorded during it.
    const TransferTrail trail;
    write();
    if (m_verify) m_mismatched = VerifyWritten(m_control, trail);
}

void PageFileTransfer::WriteNams(const std::string& file, const std::vector<size_t>& nams) {
    MainControlLock lock(m_control);
    NamPageModel model;
    // All the NAMs are read before the one import, which then lies on top of them; reading a NAM
    // after it would undo the file's values.
    MoveNams(model, nams, false);
    Loaded(model.ImportFile(file));
    WriteAndVerify([&] { MoveNams(model, nams, true); });
}

bool PageFileTransfer::WriteMip(const std::string& file) {
    MainControlLock lock(m_control);
    MipPageModel model;
    ReadMip(model);
    const bool profile = HoldsMipProfile(Loaded(model.ImportFile(file)));
    GoOn goOn;
    // Only when the file brought a profile; general settings alone go out with the list of
    // profiles as it was read.
    if (profile) model.Add(goOn);
    MipTransfer transfer(m_control, model);
    WriteAndVerify([&] { TableTransfer(m_control).WriteCurrentTable(m_spc, transfer); });
    return profile;
}

void PageFileTransfer::WriteOthers(const std::string& file) {
    MainControlLock lock(m_control);
    OthersPageModel model;
    ReadOthers(model);
    Loaded(model.ImportFile(file));
    // Otherwise OthersTransfer::WriteTable would go on to write a PRL after the items.
    model.SetChecked(OthersPageModel::Check::kUsePrlFile, false);
    OthersTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    WriteAndVerify([&] { TableTransfer(m_control).WriteCurrentTable(m_spc, transfer); });
}

uint8_t PageFileTransfer::WriteCurrentNam(const std::string& file) {
    MainControlLock lock(m_control);
    NamPageModel model;
    Loaded(model.ImportFile(file));
    NamTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    const uint8_t current = model.CurrentNam();
    // No whole table is written here, so the start of the write and the unlock are called one by
    // one, ahead of the single item.
    WriteAndVerify([&] {
        TableTransfer(m_control).BeginWrite(m_spc);
        UnlockForTable(m_control, m_spc, true);
        transfer.WriteCurrentNam(current);
    });
    return current;
}

}  // namespace pst
