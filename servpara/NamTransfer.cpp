/*
 * Moves one NAM between its working record and the terminal, item by item, over the kNamItems
 * table. A write first collects the page and marks the typed items as given, then unlocks and
 * sends; a read zeroes the record, unlocks, fetches and then shows. The table operations wrap
 * these steps and the current NAM in an outer lock, so the inner calls take the device lock again
 * while it is held.
 */
#include "servpara/NamTransfer.h"

#include <algorithm>

#include "logging/Logger.h"
#include "servpara/NamItems.h"
#include "servpara/NvItemTransfer.h"
#include "servpara/SpcTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferProgress.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

constexpr uint16_t kCurrentNamItem = 40;

}  // namespace

void NamTransfer::TransferNam(size_t nam, bool read) {
    // The index goes out as a single byte, so nam has to be below 256.
    const uint8_t prefix[] = {static_cast<uint8_t>(nam)};
    NamRecord& record = m_model.Working(nam);
    ExpectTransferItems(std::size(kNamItems));
    for (const RecordItem& item : kNamItems)
        TransferNvItem(m_control, read, item.item, ItemBytes(record, item), prefix,
                       &m_model.NotActive());
}

void NamTransfer::WriteNam(size_t nam) {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogWriteNam);
    // Collecting comes first because TransferNvItem compares these working bytes with what the
    // read left to decide whether an item is skipped.
    m_model.Page(nam).Collect(m_model.Working(nam));
    // What was typed into a field that showed not set is written, whatever its value.
    const std::vector<std::string> given = m_model.Page(nam).GivenKeys();
    // One item may cover several keys, and a single given key is enough to send it. Typing 0 over
    // a byte read as zero changes nothing in the record, so only Give gets it past the skip.
    for (const RecordItem& item : kNamItems)
        for (const std::string_view key : NvItemKeys(item.item))
            if (std::find(given.begin(), given.end(), key) != given.end())
                m_model.NotActive().Give(item.item, static_cast<uint8_t>(nam));
    UnlockForTable(m_control, m_spc, true);
    TransferNam(nam, false);
}

void NamTransfer::ReadNam(size_t nam) {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogReadNam);
    // Items a failed read never reaches stay zero, and the throw skips ShowWorking, so the page
    // keeps its old fields.
    m_model.Working(nam) = NamRecord{};
    UnlockForTable(m_control, m_spc, false);
    TransferNam(nam, true);
    m_model.ShowWorking(nam);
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
    // The NAM's 19 items plus the current NAM make 20.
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
    // By now the NAM's record is already replaced; a failure here leaves it so, without the set
    // being shown.
    m_model.SetCurrentNam(ReadCurrentNam());
    m_model.ShowSet();
    Logger::Instance().LogCode(kTextReadTableDone);
}

}  // namespace pst
