#pragma once

#include <cstdint>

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

// Writes text 311, filled with the result code that a code of 0x10000 or more carries, to the
// operation log.
void LogResultCode(uint32_t code);

// Reports a code that an action raised. A code below 0x10000 is logged by number and shown as
// its own text; a larger code is logged as text 311 with its result code and shown as
// `resultCodeText`, or as that text 311 itself when `resultCodeText` is 0.
void ReportError(QWidget* owner, uint32_t code, int64_t resultCodeText);

void ShowInformation(QWidget* owner, int64_t text, int64_t caption);

// The end of a page's action: the error reported as above, or the information box of its
// success.
void ReportOutcome(QWidget* owner, uint32_t code, int64_t resultCodeText, int64_t doneText,
                   int64_t doneCaption);

// Asks in a message box with Yes and No and the information icon.
class MessageBoxQuestion : public IQuestion {
public:
    bool AskYesNo(uint32_t text, uint32_t caption) override;
};

}  // namespace pst
