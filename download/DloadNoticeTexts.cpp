/*
 * Turns the download task's notices into what the user sees: a status line, an error message or a
 * bar position. The functions keep no state of their own; they work from the notice passed in, and
 * the two that give words look them up in the shared text table.
 */
#include "download/DloadNoticeTexts.h"

#include "download/DloadTask.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"

namespace pst {
namespace {

// Status texts of the states that show one; transferring names its image.
int64_t StateTextNumber(uint32_t state) {
    switch (state) {
        case DloadTask::kBackingUp:
            return text_id::DLOAD_BACKING_UP;
        case DloadTask::kPreparing:
            return text_id::DLOAD_PREPARING;
        case DloadTask::kTransferring:
            return text_id::DLOAD_TRANSFERRING;
        case DloadTask::kResetting:
            return text_id::DLOAD_RESETTING;
        case DloadTask::kVerifying:
            return text_id::DLOAD_VERIFYING;
        case DloadTask::kRestoring:
            return text_id::DLOAD_RESTORING;
        case DloadTask::kFinished:
            return text_id::DLOAD_FINISHED;
        default:
            // Zero stands for "no text": DloadStateText turns it into an empty string, so idle,
            // failed and cancelled give no status line.
            return 0;
    }
}

}  // namespace

std::string DloadStateText(const DloadNotice& notice) {
    const int64_t number = StateTextNumber(notice.value);
    if (number == 0) return {};
    std::string text = TextTable::Instance().Text(number);
    if (notice.value != DloadTask::kTransferring) return text;
    return SafeFormat(text, {notice.Text()});
}

std::string DloadErrorMessage(const DloadNotice& notice) {
    if (!notice.message.empty()) return notice.message;
    const std::string text = TextTable::Instance().Text(notice.value);
    const std::string detail = notice.Text();
    return detail.empty() ? text : SafeFormat(text, {detail});
}

std::optional<int> DloadProgressPercent(const DloadNotice& notice) {
    const uint64_t total = notice.value;
    if (total == 0) return std::nullopt;
    // The product is formed in 64 bits, since 50,000,000 × 100 does not fit in 32. A total of 200
    // with 50 done gives 25; fractions are cut off, and a done count above the total gives more
    // than 100.
    return static_cast<int>(uint64_t{notice.SecondValue()} * 100 / total);
}

}  // namespace pst
