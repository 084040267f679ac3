/*
 * Turns text numbers into finished messages for the download task: Words looks a number up in the
 * shared text table and fills in its arguments, and Sentences joins such texts into one message.
 * The constants hold numbers, not text, so the lookup happens at each call. No state is kept here
 * besides that table.
 */
#pragma once

// The words of the download's failures and ends, by their numbers in the text table; only the
// download task's own files use them.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "CoreCode/TerminalStateMonitor.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"

namespace pst::dload_words {

constexpr uint32_t kTextImageMissing = text_id::DLOAD_IMAGE_MISSING;
constexpr uint32_t kTextImageDamaged = text_id::DLOAD_IMAGE_DAMAGED;
constexpr uint32_t kTextFolderMissing = text_id::DLOAD_FOLDER_MISSING;
constexpr uint32_t kTextVersionsDiffer = text_id::DLOAD_VERSIONS_DIFFER;
constexpr uint32_t kTextHardwareDiffers = text_id::DLOAD_HARDWARE_DIFFERS;
constexpr uint32_t kTextWrongHardware = text_id::DLOAD_WRONG_HARDWARE;
constexpr uint32_t kTextNoVersionAnswer = text_id::DLOAD_NO_VERSION_ANSWER;
// Filled with the kind of version, the one reported and the one expected, in that order;
// StepVerify passes an empty report as "(none)".
constexpr uint32_t kTextVersionAfter = text_id::DLOAD_VERSION_AFTER;
constexpr uint32_t kTextImageChanged = text_id::DLOAD_IMAGE_CHANGED;
constexpr uint32_t kTextLineLost = text_id::DLOAD_LINE_LOST;
constexpr uint32_t kTextLeftApplication = text_id::DLOAD_LEFT_APPLICATION;
constexpr uint32_t kTextLeftBootLoader = text_id::DLOAD_LEFT_BOOT_LOADER;
constexpr uint32_t kTextInBootLoader = text_id::DLOAD_IN_BOOT_LOADER;
// Serves both as the reason a normal download does not start and as the outlook after a failed
// one, so its wording must fit both.
constexpr uint32_t kTextWaitsForced = text_id::DLOAD_WAITS_FORCED;
constexpr uint32_t kTextNvRestoredFirst = text_id::DLOAD_NV_RESTORED_FIRST;
constexpr uint32_t kTextNvKeptInTerminal = text_id::DLOAD_NV_KEPT_IN_TERMINAL;
constexpr uint32_t kTextNoAnswer = text_id::DLOAD_NO_ANSWER;
constexpr uint32_t kTextUseNormal = text_id::DLOAD_USE_NORMAL;
constexpr uint32_t kTextVersionRefused = text_id::DLOAD_VERSION_REFUSED;
constexpr uint32_t kTextUpToDate = text_id::DLOAD_UP_TO_DATE;
constexpr uint32_t kTextNoImagesListed = text_id::DLOAD_NO_IMAGES_LISTED;
constexpr uint32_t kTextPacketNotAcknowledged = text_id::DLOAD_PACKET_NOT_TAKEN;
constexpr uint32_t kTextPacketLostTerminal = text_id::DLOAD_PACKET_TERMINAL_GONE;
constexpr uint32_t kTextNakAnswer = text_id::DLOAD_NAK_ANSWER;
constexpr uint32_t kTextErrorAnswer = text_id::DLOAD_ERROR_ANSWER;
constexpr uint32_t kTextNothingAnswered = text_id::DLOAD_NOTHING_ANSWERED;
constexpr uint32_t kTextResetPacket = text_id::DLOAD_RESET_PACKET;
constexpr uint32_t kTextBeginPacket = text_id::DLOAD_BEGIN_PACKET;
constexpr uint32_t kTextDataPacket = text_id::DLOAD_DATA_PACKET;
constexpr uint32_t kTextEndPacket = text_id::DLOAD_END_PACKET;
constexpr uint32_t kTextModeApplication = text_id::DLOAD_MODE_APPLICATION;
constexpr uint32_t kTextModeForced = text_id::DLOAD_MODE_FORCED;
constexpr uint32_t kTextModeBootLoader = text_id::DLOAD_MODE_BOOT_LOADER;
constexpr uint32_t kTextImagesIn = text_id::DLOAD_IMAGES_IN;
constexpr uint32_t kTextStateUnknown = text_id::DLOAD_STATE_UNKNOWN;
// Chosen when the terminal answers from its application after all images went in; the next text is
// for a run that ended before that.
constexpr uint32_t kTextRunsApplication = text_id::DLOAD_RUNS_APPLICATION;
constexpr uint32_t kTextRunsApplicationAgain = text_id::DLOAD_RUNS_APPLICATION_AGAIN;
constexpr uint32_t kTextBackupPending = text_id::DLOAD_BACKUP_PENDING;
constexpr uint32_t kTextNoteNotKept = text_id::DLOAD_NOTE_NOT_KEPT;
// Said when a backup still awaits its restore and the terminal's mode is not known; in the boot
// loader or forced mode kTextNvKeptInTerminal is said instead.
constexpr uint32_t kTextNvNotRestored = text_id::DLOAD_NV_NOT_RESTORED;
constexpr uint32_t kTextFinishing = text_id::DLOAD_FINISHING;
constexpr uint32_t kTextNoEsnAnswer = text_id::DLOAD_NO_ESN_ANSWER;
constexpr uint32_t kTextNoVersionAfter = text_id::DLOAD_NO_VERSION_AFTER;

// Error codes that have a text work here too, as SettleNvData does with kDloadRestoreRefused.
inline std::string Words(uint32_t text, std::initializer_list<FormatArg> args = {}) {
    return SafeFormat(TextTable::Instance().Text(text), args);
}

// What the terminal said of its mode, as the end of "it now ...".
inline std::string ModeWords(int state) {
    switch (state) {
        case TerminalStateMonitor::kApplication:
            return Words(kTextModeApplication);
        case TerminalStateMonitor::kForcedDownload:
            return Words(kTextModeForced);
        // Any other state lands here too, kNoAnswer and kUnknown included, so a caller must rule
        // those out first.
        default:
            return Words(kTextModeBootLoader);
    }
}

inline std::string Sentences(std::initializer_list<std::string> parts) {
    std::string all;
    for (const std::string& part : parts) {
        // Callers pass an empty string for a part that does not apply: "A.", "", "B." gives "A.
        // B." with one space.
        if (part.empty()) continue;
        if (!all.empty()) all += ' ';
        all += part;
    }
    return all;
}

}  // namespace pst::dload_words
