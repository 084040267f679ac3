/*
 * Records what the transfers on a thread did to the terminal, and tells from that record what a
 * failure left behind and whether written values were stored. TrailRecorder puts each event on all
 * the trails open on the thread, from the innermost outwards. StoppedAtText words the failure from
 * a trail, and VerifyWritten reads the written items back to compare them.
 */
#include "servpara/TransferTrail.h"

#include <algorithm>
#include <utility>

#include "CoreCode/ErrorText.h"
#include "servpara/NvItemTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferOutcome.h"
#include "servpara/TransferProgress.h"

namespace pst {
namespace {

// Head of this thread's chain of open trails, linked through m_outer.
thread_local TransferTrail* t_innermost = nullptr;

struct ItemKeys {
    uint16_t item;
    const char* keys;
};

// The file keys behind each item the pages move; items without a key are named by what they hold.
constexpr ItemKeys kItemKeys[] = {
    {176, "IMSI_MCC"},
    {177, "IMSI_MNC"},
    {32, "IMSI_MSIN"},
    {33, "IMSI_MSIN"},
    {264, "TIMSI_MCC"},
    {265, "TIMSI_MNC"},
    {262, "TIMSI_MSIN"},
    {263, "TIMSI_MSIN"},
    {20, "PRI_CH_A, PRI_CH_B"},
    {21, "SEC_CH_A, SEC_CH_B"},
    {10, "PREF_MODE"},
    {37, "AOC"},
    {259, "HOME_SID_NID_LIST"},
    {43, "NAM_NAME"},
    {215, "DIREC_NUMBER"},
    {285, "ENABLE_EVRC, HOME_PAGE, HOME_ORIG, ROAM_ORIG"},
    {34, "HOME_SID"},
    {35, "FOREIGN_SID"},
    {36, "FOREIGN_NID"},
    {40, "CURR_NAM"},
    {463, "the MIP profile count"},
    {459, "MIP_MODE"},
    {460, "MIP_TRY_COUNT"},
    {461, "MIP_TYR_INTERVAL"},
    {462, "MIP_RTY_TIME"},
    {495, "MIP_QC_OPTION"},
    {546, "MIP_MN_HA"},
    {714, "MIP_PROFILE_ENABLE"},
    {464, "MIP_ACTIVE"},
    {465,
     "a MIP profile: MIP_NAI, MIP_HA_SPI, MIP_AAA_SPI, MIP_HOME, MIP_PRI, MIP_SEC, "
     "MIP_REV_TUNNEL"},
    {466, "a MIP profile's shared secrets"},
    {562, "HYBRID_PREF"},
    {4204, "SCP_RELEASE0"},
    {179, "VOICE_PRIV"},
    {1194, "the EVDO user name"},
    {1192, "the EVDO password"},
    {910, "the PPP user name"},
    {906, "the PPP password"},
    {818, "HDR_RX_CTRL"},
    {1018, "CDMA_RX_CTRL"},
    {5, "SCI"},
    {930, "DS_CODE"},
    {564, "EMERGENCY_CODES"},
};

// Items that are written and never read back.
constexpr uint16_t kWriteOnlyItems[] = {466, 1192, 906};

// VerifyWritten leaves these items out, since there is no value to read back and compare.
bool IsWriteOnly(uint16_t item) {
    return std::find(std::begin(kWriteOnlyItems), std::end(kWriteOnlyItems), item) !=
           std::end(kWriteOnlyItems);
}

}  // namespace

// Trails nest like scopes: each must end on the thread that began it and before the trails outside
// it, or the destructor restores the wrong head.
TransferTrail::TransferTrail() : m_outer(t_innermost) { t_innermost = this; }

TransferTrail::~TransferTrail() { t_innermost = m_outer; }

// Each item number once, in the order of first writing: writes of 465, 465 and 466 give 465, 466.
// Reads are left out.
std::vector<uint16_t> TransferTrail::Written() const {
    std::vector<uint16_t> items;
    for (const TrailItem& moved : m_moved)
        if (moved.write && std::find(items.begin(), items.end(), moved.item) == items.end())
            items.push_back(moved.item);
    return items;
}

template <class Change>
void TrailRecorder::EachTrail(const Change& change) {
    // An outer trail thus also sees what happens while an inner one is open, and still has it
    // after the inner one ends. With no trail open nothing is recorded.
    for (TransferTrail* trail = t_innermost; trail; trail = trail->m_outer) change(*trail);
}

void TrailRecorder::Moved(const TrailItem& item) {
    EachTrail([&](TransferTrail& t) { t.m_moved.push_back(item); });
}

void TrailRecorder::Failed(const TrailItem& item) {
    // Keeps only the latest failure.
    EachTrail([&](TransferTrail& t) { t.m_failed = item; });
}

void TrailRecorder::OfflineSent() {
    EachTrail([](TransferTrail& t) { t.m_offlineSent = true; });
}

void TrailRecorder::SpcFailed(SpcFailure failure) {
    EachTrail([&](TransferTrail& t) { t.m_spcFailed = failure; });
}

// Item 10 gives "10 (PREF_MODE)"; an item that is not in the table gives its bare number.
std::string NvItemName(uint16_t item) {
    for (const ItemKeys& keys : kItemKeys)
        if (keys.item == item) return std::to_string(item) + " (" + keys.keys + ")";
    return std::to_string(item);
}

std::string NvItemNames(const std::vector<uint16_t>& items) {
    if (items.empty()) return "none";
    std::string names;
    for (uint16_t item : items) names += (names.empty() ? "" : ", ") + NvItemName(item);
    return names;
}

// Tries the SPC failure first, then the failed item. Empty when the trail holds neither, so the
// caller still has to word the code itself.
std::string StoppedAtText(const TransferTrail& trail, uint32_t code) {
    // An SPC failure explains the stop only while nothing has been written, because the sentences
    // below say so. With writes on the trail, the failed item is reported instead.
    if (const auto& spc = trail.SpcFailed(); spc && trail.Written().empty()) {
        const std::string what = *spc == SpcFailure::kRejected   ? ErrorText(kErrSpcRejected)
                                 : *spc == SpcFailure::kNoAnswer ? ErrorText(kErrSpcNoAnswer)
                                 : *spc == SpcFailure::kProbeNoAnswer
                                     ? ErrorText(kErrSpcProbeNoAnswer)
                                     : TransferCodeText(code);
        // The offline flag tells the two cases apart: UnlockForTable can send the terminal offline
        // before the SPC, while BeginWrite does so only after the SPC is accepted.
        return what + (trail.OfflineSent()
                           ? " Nothing was written; the terminal is offline until it is reset "
                             "(mv215pst-cli reset)."
                           : " Nothing was written and the terminal was not taken offline.");
    }
    const auto& failed = trail.Failed();
    if (!failed) return {};
    const std::string what = failed->write ? " was not stored: " : " could not be read: ";
    std::string text = "NV item " + NvItemName(failed->item) + what + TransferCodeText(code);
    // After a failed read, earlier writes are not listed.
    if (!failed->write) return text;
    const std::vector<uint16_t> written = trail.Written();
    return text + (written.empty() ? " Nothing was written before it."
                                   : " Written before it: " + NvItemNames(written) + ".");
}

// Returns the numbers of the items whose value in the terminal differs from the last one written;
// empty when all the compared items match. A code raised by a read ends the check and goes to the
// caller.
std::vector<uint16_t> VerifyWritten(MainControl& control, const TransferTrail& trail) {
    MainControlLock lock(control);
    // The last value written with each prefix is what the item should hold. A copy: the reads
    // below go onto the trail too.
    std::vector<TrailItem> written;
    for (const TrailItem& moved : trail.Moved()) {
        if (!moved.write || IsWriteOnly(moved.item)) continue;
        // One item number can hold several values told apart by the prefix, so both must match
        // before a later write replaces an earlier one. An item written with A and then with B
        // under one prefix is read once and compared with B.
        auto same = std::find_if(written.begin(), written.end(), [&](const TrailItem& w) {
            return w.item == moved.item && w.prefix == moved.prefix;
        });
        if (same == written.end())
            written.push_back(moved);
        else
            *same = moved;
    }
    // Announced only now, when repeated and write-only items are out of the count.
    ExpectTransferItems(written.size());
    std::vector<uint16_t> differing;
    for (const TrailItem& item : written) {
        // Sized like the written value, so the comparison covers the same number of bytes.
        std::vector<uint8_t> value(item.value.size());
        TransferNvItem(control, true, item.item, value, item.prefix);
        // An item that differs under two prefixes is still listed once.
        if (value != item.value &&
            std::find(differing.begin(), differing.end(), item.item) == differing.end())
            differing.push_back(item.item);
    }
    return differing;
}

}  // namespace pst
