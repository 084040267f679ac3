#include "servpara/TransferOutcome.h"

#include "CoreCode/ErrorText.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"

namespace pst {
namespace {

constexpr int64_t kTextStoppedPartWay = text_id::WRITE_STOPPED_PART_WAY;

}  // namespace

std::string TransferCodeText(uint32_t code) {
    if (!CarriesResultCode(code)) return ErrorText(code);
    const int result = ResultOf(code);
    return SafeFormat(ErrorText(kTextResultCodeFormat), {static_cast<unsigned>(result)}) + " " +
           ResultText(result);
}

std::string PartlyWrittenText(size_t item, size_t expected) {
    if (item == 0) return {};
    return SafeFormat(TextTable::Instance().Text(kTextStoppedPartWay), {item, expected});
}

}  // namespace pst
