/*
 * Runs a restore by hand from configuration to reset and turns the result into sentences for the
 * user. RestoreNvFromBackup fills an outcome step by step, starting from a plain failure, so each
 * early return needs to set only what it knows better. Text and DoneToTerminal then work from that
 * outcome alone, without asking the terminal again. The order of steps matters: the ESN is read
 * first, the note goes only after a successful restore, and the reset comes last.
 */
#include "download/NvRestore.h"

#include "CoreCode/DiagPackets.h"
#include "CoreCode/ErrorText.h"
#include "download/DloadTask.h"
#include "download/FwtDloadTask.h"
#include "download/NvBackupNote.h"

namespace pst {

std::string NvRestoreOutcome::Text() const {
    std::string text;
    switch (end) {
        case End::kRestored:
            text = "The terminal restored its NV data from its backup and was reset.";
            break;
        case End::kResetRefused:
            text =
                "The terminal restored its NV data from its backup but refused the reset that "
                "follows: switch it off and on to restart it.";
            break;
        case End::kRefused:
            // The terminal is back in service only if it took the reset; otherwise the user has to
            // restart it by hand.
            text = resetSent ? "The terminal refused to restore its NV data from its backup (it "
                               "may hold none); nothing was changed and the terminal was reset. "
                               "Its NV data stays as it is."
                             : "The terminal refused to restore its NV data from its backup (it "
                               "may hold none) and refused the reset that follows; nothing was "
                               "changed: switch it off and on to restart it.";
            break;
        case End::kNoAnswer:
            text = "The terminal did not answer the restore request; its backup stays in it.";
            break;
        case End::kFailed:
            // Failures before the request bring the task's own message; a code thrown by the
            // restore comes without one and is looked up.
            text = message.empty() ? ErrorText(code) : message;
            break;
    }
    if (!noteProblem.empty())
        text += " The note of the restored backup stays: " + noteProblem + ".";
    return text;
}

std::string NvRestoreOutcome::DoneToTerminal() const {
    // Tells only a restore from a refusal, so it fits outcomes whose reset was sent.
    return end == End::kRestored ? "the terminal restored its NV data from its backup and was reset"
                                 : "the terminal refused to restore its NV data from its backup "
                                   "and was reset";
}

NvRestoreOutcome RestoreNvFromBackup(MainControl& control, const std::string& configPath) {
    // Held to the end of the function, so the ESN query, the restore and the reset form one
    // unbroken exchange.
    MainControlLock lock(control);
    NvRestoreOutcome outcome;
    FwtDloadTask task;
    // LoadConfig runs only after Init succeeded. If either fails, the outcome keeps its initial
    // kFailed.
    if (!task.Init(&control.Link(), nullptr) || !task.LoadConfig(configPath, false)) {
        outcome.code = task.GetError();
        outcome.message = task.GetErrorMessage();
        return outcome;
    }
    // Read while the terminal is online: a restore it takes ends the note of its backup.
    uint32_t esn = 0;
    const bool esnKnown = task.QueryEsn(esn);
    try {
        task.RestoreNv();
    } catch (uint32_t code) {
        outcome.code = code;
        if (code == kDloadNoAnswer) {
            // No reset is tried on a terminal that does not answer.
            outcome.end = NvRestoreOutcome::End::kNoAnswer;
        } else if (code == kDloadRestoreRefused) {
            outcome.end = NvRestoreOutcome::End::kRefused;
            // Back into service from the offline step.
            outcome.resetSent = control.DIAG_ModeChange(diag::kModeReset) != 0;
        }
        return outcome;
    }
    NvBackupNote notes = NvBackupNote::ForConfig(task.Config().homeConfigPath);
    // Forgotten before the reset, because the backup is used up even if the reset is then refused.
    if (esnKnown && !notes.Forget(esn)) outcome.noteProblem = notes.Problem();
    outcome.resetSent = control.DIAG_ModeChange(diag::kModeReset) != 0;
    outcome.end =
        outcome.resetSent ? NvRestoreOutcome::End::kRestored : NvRestoreOutcome::End::kResetRefused;
    if (!outcome.resetSent) outcome.code = static_cast<uint32_t>(control.GetLastError());
    return outcome;
}

}  // namespace pst
