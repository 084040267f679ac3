#include "servpara/NamTransfer.h"

#include "logging/Logger.h"
#include "servpara/NvItemTransfer.h"
#include "servpara/SpcTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferProgress.h"

namespace pst {
namespace {

// The same list, in this order, serves reading and writing.
constexpr RecordItem kNamItems[] = {
    {176, offsetof(NamRecord, imsiMcc), 2},
    {177, offsetof(NamRecord, imsi1112), 1},
    {32, offsetof(NamRecord, min1), 8},
    {33, offsetof(NamRecord, min2), 4},
    {264, offsetof(NamRecord, trueImsiMcc), 2},
    {265, offsetof(NamRecord, trueImsi1112), 1},
    {262, offsetof(NamRecord, trueMin1), 8},
    {263, offsetof(NamRecord, trueMin2), 4},
    {20, offsetof(NamRecord, primaryChannelA), 4},    // A, then B
    {21, offsetof(NamRecord, secondaryChannelA), 4},  // A, then B
    {10, offsetof(NamRecord, preferredMode), 2},
    {37, offsetof(NamRecord, accessOverloadClass), 2},
    {259, offsetof(NamRecord, homeSidNid), 80},
    {43, offsetof(NamRecord, namName), 12},
    {215, offsetof(NamRecord, dirNumberCount), 16},  // the count, then the 15 digit codes
    {285, offsetof(NamRecord, evrcEnabled), 7},      // EVRC, then the three service options
    {34, offsetof(NamRecord, homeSidRegistration), 2},
    {35, offsetof(NamRecord, foreignSidRegistration), 2},
    {36, offsetof(NamRecord, foreignNidRegistration), 2},
};
static_assert(ItemsFit<NamRecord>(kNamItems));

constexpr uint16_t kCurrentNamItem = 40;

}  // namespace

void NamTransfer::TransferNam(size_t nam, bool read) {
    const uint8_t prefix[] = {static_cast<uint8_t>(nam)};
    NamRecord& record = m_model.Working(nam);
    ExpectTransferItems(std::size(kNamItems));
    for (const RecordItem& item : kNamItems)
        TransferNvItem(m_control, read, item.item, ItemBytes(record, item), prefix);
}

void NamTransfer::WriteNam(size_t nam) {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogWriteNam);
    m_model.Page(nam).Collect(m_model.Working(nam));
    UnlockForTable(m_control, m_spc, true);
    TransferNam(nam, false);
}

void NamTransfer::ReadNam(size_t nam) {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogReadNam);
    m_model.Working(nam) = NamRecord{};
    UnlockForTable(m_control, m_spc, false);
    TransferNam(nam, true);
    m_model.Page(nam).Show(m_model.Working(nam));
}

void NamTransfer::WriteCurrentNam(uint8_t value) {
    MainControlLock lock(m_control);
    ExpectTransferItems(1);
    TransferNvItem(m_control, false, kCurrentNamItem, std::span(&value, 1));
}

uint8_t NamTransfer::ReadCurrentNam() {
    MainControlLock lock(m_control);
    uint8_t value = 0;
    ExpectTransferItems(1);
    TransferNvItem(m_control, true, kCurrentNamItem, std::span(&value, 1));
    return value;
}

void NamTransfer::WriteTable() {
    MainControlLock lock(m_control);
    ExpectTransferItems(std::size(kNamItems) + 1);
    WriteNam(m_model.SelectedTab());
    WriteCurrentNam(m_model.CurrentNam());
    Logger::Instance().LogCode(kTextWriteTableDone);
}

void NamTransfer::ReadTable() {
    MainControlLock lock(m_control);
    ExpectTransferItems(std::size(kNamItems) + 1);
    const size_t nam = m_model.SelectedTab();
    ReadNam(nam);
    // The set's record is what was read, so that what the page cannot show stays as read.
    m_model.Record(nam) = m_model.Working(nam);
    m_model.SetCurrentNam(ReadCurrentNam());
    m_model.ShowSet();
    Logger::Instance().LogCode(kTextReadTableDone);
}

}  // namespace pst
