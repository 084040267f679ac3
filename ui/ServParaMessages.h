#pragma once

#include <cstdint>
#include <string>

#include "servpara/IQuestion.h"

class QWidget;

namespace pst {

// Text numbers of the service parameter window's own messages and captions.
inline constexpr int64_t kCaptionError = 20018;
inline constexpr int64_t kCaptionServPara = 21000;  // the tool's name
inline constexpr int64_t kTextFileNotFound = 20017;
inline constexpr int64_t kLogExport = 21021;
inline constexpr int64_t kTextExportDone = 21054;
inline constexpr int64_t kTextImportDone = 21055;
inline constexpr int64_t kTextTerminalActionFailed = 21057;
inline constexpr int64_t kTextTransferFailed = 21058;
inline constexpr int64_t kTextNamWriteFailed = 21059;
inline constexpr int64_t kTextImsiIncomplete = 21118;  // %s: the field
inline constexpr int64_t kTextNamReadFailed = 21060;
inline constexpr int64_t kCaptionConfirmOverwrite = 21088;
inline constexpr int64_t kTextAskOverwrite = 21089;
inline constexpr int64_t kTextNotHcpFile = 21090;
inline constexpr int64_t kTextServParaFileMissing = 21093;
inline constexpr int64_t kTextImportNoKeys = 21094;
inline constexpr int64_t kTextImportRefused = 21095;
inline constexpr int64_t kTextServParaNotSaved = 21096;
inline constexpr int64_t kTextSequenceRuns = 10009;
inline constexpr int64_t kTextNamTab = 27000;
inline constexpr int64_t kTextAskReset = 21121;
inline constexpr int64_t kTextAskClearMru = 25002;

// Writes text 311, filled with the result code that a code of 0x10000 or more carries, to the
// operation log.
void LogResultCode(uint32_t code);

// Reports a code that an action raised, in the command line's words for it, logged and shown:
// a result code inside `failedText` (a format that names the action) when it is not 0; then
// `after` (what a stopped write left behind).
void ReportError(QWidget* owner, uint32_t code, int64_t failedText, const std::string& after = {});

void ShowInformation(QWidget* owner, int64_t text, int64_t caption);

// The end of a page's action: the error reported as above, or the information box of its
// success.
void ReportOutcome(QWidget* owner, uint32_t code, int64_t failedText, int64_t doneText,
                   int64_t doneCaption, const std::string& after = {});

// Asks before an action that cannot be taken back; the question and the answer are logged.
bool ConfirmAndLog(QWidget* owner, int64_t question, int64_t caption);

// Asks in a message box with Yes and No and the information icon.
class MessageBoxQuestion : public IQuestion {
public:
    bool AskYesNo(uint32_t text, uint32_t caption) override;
};

}  // namespace pst
