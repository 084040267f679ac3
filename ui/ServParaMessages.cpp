/*
 * Turns transfer codes and text numbers into message boxes and operation log lines. ReportOutcome
 * chooses by the code: nonzero goes to ReportError, zero to ShowInformation. ReportError logs the
 * same text that it shows, except for a cancelled sequence, which gets a log entry and no box.
 */
#include "ui/ServParaMessages.h"

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferOutcome.h"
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

void ReportError(QWidget* owner, uint32_t code, int64_t failedText, const std::string& after) {
    // A sequence stopped by Cancel says itself what was and was not done.
    if (code == TerminalSequence::kCodeCancelled) {
        Logger::Instance().LogCode(code);
        return;
    }
    std::string text = TransferCodeText(code);
    // A result code is the terminal's answer to the action that `failedText` names.
    if (CarriesResultCode(code) && failedText != 0)
        text = SafeFormat(TextTable::Instance().Text(failedText), {text});
    // Added outside the format, so it follows the whole sentence, and also follows codes that
    // carry no result code.
    if (!after.empty()) text += " " + after;
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(owner, text, kCaptionError, kMbIconError);
}

void ShowInformation(QWidget* owner, int64_t text, int64_t caption) {
    ShowTextMessage(owner, text, caption, kMbIconInformation);
}

// On success `failedText` and `after` go unused; on failure `doneText` and `doneCaption` do.
void ReportOutcome(QWidget* owner, uint32_t code, int64_t failedText, int64_t doneText,
                   int64_t doneCaption, const std::string& after) {
    if (code != 0)
        ReportError(owner, code, failedText, after);
    else
        ShowInformation(owner, doneText, doneCaption);
}

bool ConfirmAndLog(QWidget* owner, int64_t question, int64_t caption) {
    // Only kIdYes counts as yes. An empty question text shows no box and returns 0, which is
    // logged and returned as No.
    const bool yes =
        ShowTextMessage(owner, question, caption, kMbYesNo | kMbIconQuestion) == kIdYes;
    Logger::Instance().LogText(TextTable::Instance().Text(question) + (yes ? " Yes" : " No"));
    return yes;
}

bool MessageBoxQuestion::AskYesNo(uint32_t text, uint32_t caption) {
    return ShowTextMessage(nullptr, text, caption, kMbYesNo | kMbIconInformation) == kIdYes;
}

}  // namespace pst
