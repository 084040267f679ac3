/*
 * Turns the logger's settings into the texts and box positions of the controls, and turns edited
 * controls back into settings. Fields() forces what it shows into the ranges that Apply() accepts,
 * while Apply() refuses numbers outside them. Apply() checks the fields first, then hands a
 * changed copy to the logger, and only after success stores it and runs the clean-up questions. An
 * early return leaves the stored settings and the modified flag as they were.
 */
#include "logging/LogSettingsModel.h"

#include <algorithm>
#include <optional>

#include "logging/IniFile.h"
#include "logging/Logger.h"
#include "logging/TextIds.h"

namespace pst {
namespace {

constexpr int64_t kAskDeleteOperationLogs = text_id::LOGSET_ASK_DELETE_OPR;
constexpr int64_t kAskDeleteTraceLogs = text_id::LOGSET_ASK_DELETE_TRACE;
// A whole decimal number within the range, as the number edit holds it once typed out.
std::optional<int32_t> InRange(const std::string& text, int32_t minimum, int32_t maximum) {
    // Nine digits at most keep the value below the 32-bit limit; signs, spaces and "0000000050"
    // are refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int32_t value = ParseLeadingInt(text);
    if (value < minimum || value > maximum) return std::nullopt;
    return value;
}

}  // namespace

LogSettingsFields LogSettingsModel::Fields() const {
    LogSettingsFields fields;
    fields.logFolder = m_settings.logFolder;
    if (m_settings.traceFilter >= 0 &&
        m_settings.traceFilter < static_cast<int>(kTraceTypeNames.size()))
        fields.traceType = m_settings.traceFilter;
    fields.traceCount = std::to_string(std::clamp(m_settings.traceFileCount, kCountMin, kCountMax));
    // Whole megabytes, rounded down: 1572864 bytes show as 1, and so does anything smaller.
    const uint32_t megabytes = std::max(m_settings.traceFileLength / kMegabyte, 1u);
    fields.traceLengthMb = std::to_string(std::min<uint32_t>(megabytes, kLengthMaxMb));
    const auto days =
        std::find(kExpiryDays.begin(), kExpiryDays.end(), m_settings.oprLogExpireDays);
    // A period not in the list, such as 45 days, leaves the box at -1, and Apply() then keeps the
    // 45.
    if (days != kExpiryDays.end()) fields.expiry = static_cast<int>(days - kExpiryDays.begin());
    return fields;
}

LogSettingsModel::ApplyResult LogSettingsModel::Apply(const LogSettingsFields& fields,
                                                      const Question& ask) {
    m_problem.clear();
    if (fields.logFolder.empty()) return ApplyResult::kFolderEmpty;
    const auto count = InRange(fields.traceCount, kCountMin, kCountMax);
    if (!count) return ApplyResult::kCountOutOfRange;
    const auto megabytes = InRange(fields.traceLengthMb, kLengthMinMb, kLengthMaxMb);
    if (!megabytes) return ApplyResult::kLengthOutOfRange;
    // Starting from the stored settings carries over whatever the controls do not show.
    LogSettings settings = m_settings;
    settings.logFolder = fields.logFolder;
    settings.traceFileCount = *count;
    settings.traceFileLength = static_cast<uint32_t>(*megabytes) * kMegabyte;
    if (fields.traceType >= 0 && fields.traceType < static_cast<int>(kTraceTypeNames.size()))
        settings.traceFilter = fields.traceType;
    if (fields.expiry >= 0 && fields.expiry < static_cast<int>(kExpiryDays.size()))
        settings.oprLogExpireDays = kExpiryDays[static_cast<size_t>(fields.expiry)];

    Logger& logger = Logger::Instance();
    if (!logger.ApplySettings(settings, &m_problem)) return ApplyResult::kNotApplied;
    m_settings = settings;
    // The search fills the list that DeleteExpired() works from, so it must come first; with
    // nothing found, no question is asked.
    if (logger.FindExpired(Logger::kOperationLogs) && ask(kAskDeleteOperationLogs))
        logger.DeleteExpired(Logger::kOperationLogs);
    if (logger.FindExpired(Logger::kTraceLogs) && ask(kAskDeleteTraceLogs))
        logger.DeleteExpired(Logger::kTraceLogs);
    m_modified = false;
    return ApplyResult::kApplied;
}

}  // namespace pst
