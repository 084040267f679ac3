#pragma once

#include <cstdint>
#include <string>

#include "logging/TextIds.h"
#include "servpara/IQuestion.h"

class QWidget;

namespace pst {

// Text numbers of the service parameter window's own messages and captions.
inline constexpr int64_t kCaptionError = text_id::CAPTION_ERROR;
inline constexpr int64_t kCaptionServPara = text_id::SERVPARA_TOOL_NAME;  // the tool's name
inline constexpr int64_t kTextFileNotFound = text_id::FILE_NOT_FOUND;
inline constexpr int64_t kLogExport = text_id::LOG_EXPORT;
inline constexpr int64_t kTextExportDone = text_id::EXPORT_DONE;
inline constexpr int64_t kTextImportDone = text_id::IMPORT_DONE;
inline constexpr int64_t kTextTerminalActionFailed = text_id::TERMINAL_ACTION_FAILED;
inline constexpr int64_t kTextTransferFailed = text_id::TRANSFER_FAILED;
inline constexpr int64_t kTextNamWriteFailed = text_id::NAM_WRITE_FAILED;
inline constexpr int64_t kTextImsiIncomplete = text_id::NAM_IMSI_INCOMPLETE;  // %s: the field
inline constexpr int64_t kTextNamReadFailed = text_id::NAM_READ_FAILED;
inline constexpr int64_t kCaptionConfirmOverwrite = text_id::CAPTION_CONFIRM_OVERWRITE;
inline constexpr int64_t kTextAskOverwrite = text_id::ASK_OVERWRITE;
inline constexpr int64_t kTextNotHcpFile = text_id::NOT_HCP_FILE;
inline constexpr int64_t kTextServParaFileMissing = text_id::SERVPARA_FILE_MISSING;
inline constexpr int64_t kTextImportNoKeys = text_id::IMPORT_NO_KEYS;
inline constexpr int64_t kTextImportRefused = text_id::IMPORT_REFUSED;
inline constexpr int64_t kTextServParaNotSaved = text_id::SERVPARA_NOT_SAVED;
inline constexpr int64_t kTextSequenceRuns = text_id::APP_SEQUENCE_RUNS;
inline constexpr int64_t kTextNamTab = text_id::NAM_TAB;
inline constexpr int64_t kTextAskReset = text_id::ASK_RESET;
inline constexpr int64_t kTextAskClearMru = text_id::ASK_CLEAR_MRU;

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
