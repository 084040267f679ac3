#pragma once

// The words of the download's failures and ends, by their numbers in the text table; only the
// download task's own files use them.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "CoreCode/TerminalStateMonitor.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"

namespace pst::dload_words {

constexpr uint32_t kTextImageMissing = 20031;
constexpr uint32_t kTextImageDamaged = 20032;
constexpr uint32_t kTextFolderMissing = 20033;
constexpr uint32_t kTextVersionsDiffer = 20034;
constexpr uint32_t kTextHardwareDiffers = 20035;
constexpr uint32_t kTextWrongHardware = 20036;
constexpr uint32_t kTextNoVersionAnswer = 20037;
constexpr uint32_t kTextVersionAfter = 20038;
constexpr uint32_t kTextImageChanged = 20039;
constexpr uint32_t kTextLineLost = 20040;
constexpr uint32_t kTextLeftApplication = 20041;
constexpr uint32_t kTextLeftBootLoader = 20042;
constexpr uint32_t kTextInBootLoader = 20043;
constexpr uint32_t kTextWaitsForced = 20044;
constexpr uint32_t kTextNvRestoredFirst = 20045;
constexpr uint32_t kTextNvKeptInTerminal = 20046;
constexpr uint32_t kTextNoAnswer = 20048;
constexpr uint32_t kTextUseNormal = 20049;
constexpr uint32_t kTextVersionRefused = 20052;
constexpr uint32_t kTextUpToDate = 20053;
constexpr uint32_t kTextNoImagesListed = 20054;
constexpr uint32_t kTextPacketNotAcknowledged = 20055;
constexpr uint32_t kTextPacketLostTerminal = 20056;
constexpr uint32_t kTextNakAnswer = 20057;
constexpr uint32_t kTextErrorAnswer = 20058;
constexpr uint32_t kTextNothingAnswered = 20059;
constexpr uint32_t kTextResetPacket = 20060;
constexpr uint32_t kTextBeginPacket = 20061;
constexpr uint32_t kTextDataPacket = 20062;
constexpr uint32_t kTextEndPacket = 20063;
constexpr uint32_t kTextModeApplication = 20064;
constexpr uint32_t kTextModeForced = 20065;
constexpr uint32_t kTextModeBootLoader = 20066;
constexpr uint32_t kTextImagesIn = 20067;
constexpr uint32_t kTextStateUnknown = 20068;
constexpr uint32_t kTextRunsApplication = 20069;
constexpr uint32_t kTextRunsApplicationAgain = 20070;
constexpr uint32_t kTextBackupPending = 20071;
constexpr uint32_t kTextNoteNotKept = 20072;
constexpr uint32_t kTextNvNotRestored = 20073;
constexpr uint32_t kTextFinishing = 20074;
constexpr uint32_t kTextNoEsnAnswer = 20075;
constexpr uint32_t kTextNoVersionAfter = 20076;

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
        default:
            return Words(kTextModeBootLoader);
    }
}

inline std::string Sentences(std::initializer_list<std::string> parts) {
    std::string all;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!all.empty()) all += ' ';
        all += part;
    }
    return all;
}

}  // namespace pst::dload_words
