#include "ui/ServParaMessages.h"

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalSequence.h"

namespace pst {
namespace {

std::string ResultCodeText(uint32_t code) {
    return SafeFormat(TextTable::Instance().Text(kTextResultCodeFormat),
                      {static_cast<unsigned>(ResultOf(code))});
}

}  // namespace

void LogResultCode(uint32_t code) { Logger::Instance().LogText(ResultCodeText(code)); }

void ReportError(QWidget* owner, uint32_t code, int64_t resultCodeText) {
    // A sequence stopped by Cancel says itself what was and was not done.
    if (code == TerminalSequence::kCodeCancelled) {
        Logger::Instance().LogCode(code);
        return;
    }
    if (!CarriesResultCode(code)) {
        Logger::Instance().LogCode(code);
        ShowTextMessage(owner, code, kCaptionError, kMbIconError);
        return;
    }
    const std::string text = ResultCodeText(code);
    Logger::Instance().LogText(text);
    if (resultCodeText != 0)
        ShowTextMessage(owner, resultCodeText, kCaptionError, kMbIconError);
    else
        ShowGivenTextMessage(owner, text, kCaptionError, kMbIconError);
}

void ShowInformation(QWidget* owner, int64_t text, int64_t caption) {
    ShowTextMessage(owner, text, caption, kMbIconInformation);
}

void ReportOutcome(QWidget* owner, uint32_t code, int64_t resultCodeText, int64_t doneText,
                   int64_t doneCaption) {
    if (code != 0)
        ReportError(owner, code, resultCodeText);
    else
        ShowInformation(owner, doneText, doneCaption);
}

bool MessageBoxQuestion::AskYesNo(uint32_t text, uint32_t caption) {
    return ShowTextMessage(nullptr, text, caption, kMbYesNo | kMbIconInformation) == kIdYes;
}

}  // namespace pst
