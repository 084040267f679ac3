#pragma once

#include <cstdint>
#include <string>

#include "CoreCode/MainControl.h"

namespace pst {

// The restore of a terminal's NV data from the backup it keeps, by hand after a download that
// could not do it: the download's own restore (the offline step, then the request, with the
// waits and tries of [DOWNLOADER]); then the note of that backup is forgotten and the terminal
// reset into service, also after a refusal, which leaves it offline otherwise.
struct NvRestoreOutcome {
    enum class End { kRestored, kRefused, kNoAnswer, kResetRefused, kFailed };
    End end = End::kFailed;
    uint32_t code = 0;        // what the failing step raised
    bool resetSent = false;   // the terminal took the reset and restarts now
    std::string noteProblem;  // why the note of a restored backup stays; empty when it went
    std::string message;      // the task's own words for a failure before the request

    // What was done, in the window's and the command line's words alike.
    std::string Text() const;
    // What was done to the terminal, for the words of a restart that does not come back.
    std::string DoneToTerminal() const;
};

// Under the device lock, on a terminal in its application.
NvRestoreOutcome RestoreNvFromBackup(MainControl& control, const std::string& configPath);

}  // namespace pst
