#include "servpara/TransferOutcome.h"

#include "CoreCode/ErrorText.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"

namespace pst {
namespace {

constexpr int64_t kTextStoppedPartWay = 21120;
constexpr int64_t kTextCancelledWrites = 21098;
constexpr int64_t kTextCancelledReads = 21099;
constexpr int64_t kTextCancelledUnanswered = 21122;
constexpr int64_t kTextReadUnanswered = 21123;
constexpr int64_t kTextCancelledBeforeItems = 21124;
constexpr int64_t kTextSilentSince = 21125;

std::string Text(int64_t id) { return TextTable::Instance().Text(id); }

}  // namespace

std::string TransferCodeText(uint32_t code) {
    if (!CarriesResultCode(code)) return ErrorText(code);
    const int result = ResultOf(code);
    return SafeFormat(ErrorText(kTextResultCodeFormat), {static_cast<unsigned>(result)}) + " " +
           ResultText(result);
}

std::string PartlyWrittenText(size_t item, size_t expected) {
    if (item == 0) return {};
    return SafeFormat(Text(kTextStoppedPartWay), {item, expected});
}

std::string CancelledTransferText(const CancelledTransfer& c) {
    if (!c.unanswered) {
        if (c.item == 0) return {};
        return SafeFormat(Text(c.writes ? kTextCancelledWrites : kTextCancelledReads),
                          {c.item, c.expected, c.item - 1});
    }
    const std::string silent = " " + Text(kTextSilentSince);
    if (c.item == 0) return Text(kTextCancelledBeforeItems) + silent;
    const std::string lead = SafeFormat(Text(kTextCancelledUnanswered), {c.item, c.expected});
    // The item waited for went out: a write may have stored it.
    const std::string done = c.writes ? PartlyWrittenText(c.item, c.expected)
                                      : SafeFormat(Text(kTextReadUnanswered), {c.item - 1});
    return lead + " " + done + silent;
}

}  // namespace pst
