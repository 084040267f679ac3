/*
 * Moves one record of settings between a page model and the terminal, item by item, driven by a
 * constant table that says where each value sits in the record and when it applies. A write first
 * collects the page into the record and then sends the items whose condition holds. A read fills a
 * scratch record and copies from it into the page's record only once the last item has arrived.
 * Both announce their item count beforehand with the same test their loop uses. The A-KEY, PRL and
 * MRU operations stand apart from the table: they check the page's SPC first, and the two writes
 * among them also unlock the terminal.
 */
#include "servpara/OthersTransfer.h"

#include <algorithm>
#include <cstring>

#include "logging/Logger.h"
#include "servpara/FixedText.h"
#include "servpara/NvItemTransfer.h"
#include "servpara/PrlFile.h"
#include "servpara/SpcTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferProgress.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

enum class Prefix { kNone, kLength };  // the length prefix counts the text's characters
enum class Applies { kAlways, kTextGiven, kEmergencyEnabled };

struct OthersItem {
    RecordItem field;
    Prefix prefix;
    // False for the two passwords: they are written, but a read leaves them out.
    bool read;
    Applies applies;
};

constexpr size_t kAuth = OthersRecord::kAuthTextLength;

// In the order of transfer.
constexpr OthersItem kOthersItems[] = {
    {{562, offsetof(OthersRecord, hybridPreference), 1}, Prefix::kNone, true, Applies::kAlways},
    {{4204, offsetof(OthersRecord, scpRelease0), 1}, Prefix::kNone, true, Applies::kAlways},
    {{179, offsetof(OthersRecord, voicePrivacy), 1}, Prefix::kNone, true, Applies::kAlways},
    {{1194, offsetof(OthersRecord, evdoUser), kAuth}, Prefix::kLength, true, Applies::kTextGiven},
    {{1192, offsetof(OthersRecord, evdoPassword), kAuth},
     Prefix::kLength,
     false,
     Applies::kTextGiven},
    {{910, offsetof(OthersRecord, pppUser), kAuth}, Prefix::kLength, true, Applies::kTextGiven},
    {{906, offsetof(OthersRecord, pppPassword), kAuth},
     Prefix::kLength,
     false,
     Applies::kTextGiven},
    {{818, offsetof(OthersRecord, hdrRxDiversity), 1}, Prefix::kNone, true, Applies::kAlways},
    {{1018, offsetof(OthersRecord, cdmaRxDiversity), 2}, Prefix::kNone, true, Applies::kAlways},
    {{5, offsetof(OthersRecord, sci), 1}, Prefix::kNone, true, Applies::kAlways},
    // The DS code, then its two words.
    {{930, offsetof(OthersRecord, dsCode), 9}, Prefix::kNone, true, Applies::kAlways},
    {{564, offsetof(OthersRecord, emergencyCodes), 50},
     Prefix::kNone,
     true,
     Applies::kEmergencyEnabled},
};
// The count also sizes m_lengthPrefix, which is indexed by the position in this table, so a new
// row needs kItemCount raised with it.
static_assert(std::size(kOthersItems) == OthersTransfer::kItemCount);
// A position in the table, counted from 0. A row added or moved above it shifts the DS code, which
// the next assertion catches.
constexpr size_t kDsCodeIndex = 10;
static_assert(kOthersItems[kDsCodeIndex].field.item == 930);
// The row for 930 is one run of bytes that starts at dsCode and goes on into dsCodeWords, so no
// padding may stand between the two.
static_assert(offsetof(OthersRecord, dsCodeWords) ==
              offsetof(OthersRecord, dsCode) + OthersRecord::kDsCodeLength);

constexpr uint16_t kDsCodeWord = 4;

// Whether a write sends the item: a name or password only when given, the emergency codes
// only when enabled.
bool IsSent(const OthersItem& item, std::span<const uint8_t> value, bool emergencyEnabled) {
    switch (item.applies) {
        case Applies::kTextGiven:
            return value[0] != 0;
        case Applies::kEmergencyEnabled:
            return emergencyEnabled;
        default:
            return true;
    }
}

// The bytes before the first NUL, or the whole field when it holds none: "abc" followed by zeros
// gives 3.
uint8_t TextLength(std::span<const uint8_t> value) {
    return static_cast<uint8_t>(std::find(value.begin(), value.end(), 0) - value.begin());
}

// A field of the terminal's settings, copied from a scratch record into the page's.
struct TakenField {
    size_t offset;
    size_t length;
};
// Offset and size both come from the member itself, so a field that changes its length needs no
// edit here.
#define PST_TAKEN(field) \
    TakenField { offsetof(OthersRecord, field), sizeof(OthersRecord::field) }
// The names and the emergency codes are missing here because ReadOthers copies them under rules of
// their own. Of item 930 only the code is taken, since sizeof covers dsCode without its two words.
constexpr TakenField kTakenFields[] = {
    PST_TAKEN(hybridPreference), PST_TAKEN(scpRelease0),
    PST_TAKEN(voicePrivacy),     PST_TAKEN(sci),
    PST_TAKEN(dsCode),           PST_TAKEN(cdmaRxDiversity),
    PST_TAKEN(hdrRxDiversity),
};
#undef PST_TAKEN

// Both records have the same layout, so one offset serves source and target.
void Take(OthersRecord& page, const OthersRecord& read, const TakenField& field) {
    std::memcpy(reinterpret_cast<uint8_t*>(&page) + field.offset,
                reinterpret_cast<const uint8_t*>(&read) + field.offset, field.length);
}

}  // namespace

void OthersTransfer::WriteOthers() {
    MainControlLock lock(m_control);
    // Has to come before the record is used: the tests and the transfers below work on what the
    // page holds now.
    m_model.Collect();
    OthersRecord& record = m_model.Record();
    // The DS code goes with its two words, unless the terminal holds none and none was given.
    const OthersItem& dsCode = kOthersItems[kDsCodeIndex];
    // The test looks at all 9 bytes of the item, so it runs before the words are filled in;
    // afterwards they would be part of what it judges.
    if (!m_model.NotActive().IsNotSet(dsCode.field.item, {}, ItemBytes(record, dsCode.field))) {
        const uint16_t words[] = {kDsCodeWord, kDsCodeWord};
        std::memcpy(record.dsCodeWords, words, sizeof words);
    }
    const bool emergency = record.emergencyCodesEnabled != 0;
    // The count has to match the loop below, hence the shared IsSent and the one copy of the
    // emergency flag. Seven rows always apply; with one name and its password given and the
    // emergency codes off, the count is 9 of 12.
    ExpectTransferItems(static_cast<size_t>(std::count_if(
        std::begin(kOthersItems), std::end(kOthersItems), [&](const OthersItem& item) {
            return IsSent(item, ItemBytes(record, item.field), emergency);
        })));
    for (size_t i = 0; i < kItemCount; ++i) {
        const OthersItem& item = kOthersItems[i];
        const auto value = ItemBytes(record, item.field);
        // A skipped item also keeps the length prefix of its last write.
        if (!IsSent(item, value, emergency)) continue;
        uint8_t length[1] = {};
        std::span<const uint8_t> prefix;
        // The length goes out with this write and is kept for later reads. The span points at the
        // local array, which lives until the transfer below has returned.
        if (item.prefix == Prefix::kLength) {
            length[0] = m_lengthPrefix[i] = TextLength(value);
            prefix = length;
        }
        TransferNvItem(m_control, false, item.field.item, value, prefix, &m_model.NotActive());
    }
}

void OthersTransfer::ReadOthers() {
    MainControlLock lock(m_control);
    OthersRecord& page = m_model.Record();
    const bool emergency = page.emergencyCodesEnabled != 0;
    // An empty name on the page does not stop its read, unlike a write. Without the two passwords
    // this gives 10 items with the emergency codes on and 9 with them off.
    const auto isRead = [emergency](const OthersItem& item) {
        return item.read && (item.applies != Applies::kEmergencyEnabled || emergency);
    };
    ExpectTransferItems(static_cast<size_t>(
        std::count_if(std::begin(kOthersItems), std::end(kOthersItems), isRead)));
    // The page's record stays untouched until the loop is done, so an item that throws leaves the
    // page as it was.
    OthersRecord read{};
    for (size_t i = 0; i < kItemCount; ++i) {
        const OthersItem& item = kOthersItems[i];
        if (!isRead(item)) continue;
        std::span<const uint8_t> prefix;
        // Still 0 when this object has not yet written the item.
        if (item.prefix == Prefix::kLength) prefix = std::span(&m_lengthPrefix[i], 1);
        TransferNvItem(m_control, true, item.field.item, ItemBytes(read, item.field), prefix,
                       &m_model.NotActive());
    }
    for (const TakenField& field : kTakenFields) Take(page, read, field);
    // Of a name only its text counts: the bytes up to the first NUL.
    StoreFixedText(page.evdoUser, FixedText(read.evdoUser));
    StoreFixedText(page.pppUser, FixedText(read.pppUser));
    // Without the flag the codes were not read, and copying the zeros of the scratch record would
    // wipe those of the page.
    if (emergency)
        std::memcpy(page.emergencyCodes, read.emergencyCodes, sizeof page.emergencyCodes);
    m_model.Show();
}

void OthersTransfer::WriteAKey() {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogWriteAKey);
    // Taken before the terminal is asked for anything, so a malformed A-KEY ends the operation
    // with no SPC check or unlock done.
    const uint64_t akey = m_model.AKeyValue();
    CheckPageSpc(m_control, m_spc);
    UnlockForTable(m_control, m_spc, true);
    // Stands as the reason for the failure when the call fails without storing a result of its
    // own.
    int result = kResultNoReply;
    uint16_t refused = 0;
    std::vector<uint16_t> taken;
    // On failure, refused names the item that stopped the write, while taken lists those that went
    // through before it; these are put on the trail in either case.
    const bool written = m_control.NV_WriteAKey(akey, &result, &refused, &taken);
    // On the trail without their values: the A-KEY is a secret.
    for (const uint16_t item : taken) TrailRecorder::Moved({item, true, {}, {}});
    if (!written) {
        TrailRecorder::Failed({refused, true, {}, {}});
        throw ResultFailure(m_control, result);
    }
    Logger::Instance().LogCode(kTextAKeyWritten);
}

void OthersTransfer::WritePrl(const std::string& path) {
    MainControlLock lock(m_control);
    Logger::Instance().LogCode(kLogWritePrl);
    CheckPageSpc(m_control, m_spc);
    // The bytes that passed the check are the ones written.
    const std::vector<uint8_t> prl = LoadPrlFile(path);
    UnlockForTable(m_control, m_spc, true);
    int result = kResultNoReply;
    // The length goes along in bits: a file of 100 bytes is sent with 800.
    if (!m_control.PRL_Write(prl, static_cast<uint32_t>(prl.size() * 8), &result))
        throw ResultFailure(m_control, result);
    Logger::Instance().LogCode(kTextPrlWritten);
}

std::vector<uint8_t> OthersTransfer::ReadPrl() {
    MainControlLock lock(m_control);
    CheckPageSpc(m_control, m_spc);
    // Room for the largest PRL, since the real size is known only after the read; the resize below
    // cuts the buffer to it.
    std::vector<uint8_t> prl(kMaxPrlSize);
    uint32_t bytes = 0;
    uint32_t bits = 0;
    int result = kResultNoReply;
    if (!m_control.PRL_Read(prl.data(), static_cast<uint32_t>(prl.size()), bytes, bits, &result))
        throw ResultFailure(m_control, result);
    prl.resize(bytes);
    return prl;
}

void OthersTransfer::ClearMru() {
    MainControlLock lock(m_control);
    // The SPC check alone goes ahead of the clearing; no UnlockForTable call is made here.
    CheckPageSpc(m_control, m_spc);
    int result = kResultNoReply;
    if (!m_control.NV_ClearMRU(&result)) throw ResultFailure(m_control, result);
}

void OthersTransfer::WriteTable() {
    // WriteOthers and WritePrl take the lock again inside this one, so it has to allow nesting.
    // Held here, it also covers the gap between the two. An item that fails throws before the PRL
    // is touched.
    MainControlLock lock(m_control);
    WriteOthers();
    if (m_model.IsChecked(OthersPageModel::Check::kUsePrlFile))
        WritePrl(m_model.GetText(OthersPageModel::Text::kPrlPath));
}

}  // namespace pst
