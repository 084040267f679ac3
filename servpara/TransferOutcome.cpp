/*
 * Turns the end of a transfer into words, from its raised code or from the item counts at which it
 * stopped. Templates come from the text table and are filled in here. An item number of 0 means
 * that no item had begun to move.
 */
#include "servpara/TransferOutcome.h"

#include "CoreCode/ErrorText.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"

namespace pst {
namespace {

constexpr int64_t kTextStoppedPartWay = text_id::WRITE_STOPPED_PART_WAY;
constexpr int64_t kTextCancelledWrites = text_id::SEQUENCE_CANCELLED_WRITES;
constexpr int64_t kTextCancelledReads = text_id::SEQUENCE_CANCELLED_READS;
constexpr int64_t kTextCancelledUnanswered = text_id::SEQUENCE_CANCELLED_UNANSWERED;
constexpr int64_t kTextReadUnanswered = text_id::SEQUENCE_CANCELLED_READ_UNANSWERED;
constexpr int64_t kTextCancelledBeforeItems = text_id::SEQUENCE_CANCELLED_BEFORE_ITEMS;
constexpr int64_t kTextSilentSince = text_id::TERMINAL_SILENT_SINCE;

std::string Text(int64_t id) { return TextTable::Instance().Text(id); }

}  // namespace

std::string TransferCodeText(uint32_t code) {
    if (!CarriesResultCode(code)) return ErrorText(code);
    // The low 16 bits hold the result: 0xFFFF0005 carries result 5.
    const int result = ResultOf(code);
    return SafeFormat(ErrorText(kTextResultCodeFormat), {static_cast<unsigned>(result)}) + " " +
           ResultText(result);
}

std::string PartlyWrittenText(size_t item, size_t expected) {
    if (item == 0) return {};
    return SafeFormat(Text(kTextStoppedPartWay), {item, expected});
}

std::string CancelledTransferText(const CancelledTransfer& c) {
    // The transfer stopped at an item boundary, so the items before this one are done: a stop
    // before item 5 of 8 fills in 5, 8 and 4.
    if (!c.unanswered) {
        if (c.item == 0) return {};
        return SafeFormat(Text(c.writes ? kTextCancelledWrites : kTextCancelledReads),
                          {c.item, c.expected, c.item - 1});
    }
    const std::string silent = " " + Text(kTextSilentSince);
    // No item had gone out, so there is no count to give, only the terminal's silence.
    if (c.item == 0) return Text(kTextCancelledBeforeItems) + silent;
    const std::string lead = SafeFormat(Text(kTextCancelledUnanswered), {c.item, c.expected});
    // The item waited for went out: a write may have stored it.
    const std::string done = c.writes ? PartlyWrittenText(c.item, c.expected)
                                      : SafeFormat(Text(kTextReadUnanswered), {c.item - 1});
    return lead + " " + done + silent;
}

}  // namespace pst
