/*
 * Converts log settings to the texts and list positions of a form and back. Fields brings stored
 * values into the range the form can show; Apply takes the form over into m_settings, hands the
 * settings to the Logger and then offers to delete expired logs through the caller's question.
 */
#include "ui/LogSettingsModel.h"

#include <algorithm>

#include "logging/IniFile.h"
#include "logging/Logger.h"

namespace pst {
namespace {

constexpr int64_t kAskDeleteOperationLogs = 22002;
constexpr int64_t kAskDeleteTraceLogs = 22003;
// Whole megabytes that still fit the 32-bit length.
constexpr int32_t kLargestLengthMb = 4095;

}  // namespace

LogSettingsFields LogSettingsModel::Fields() const {
    LogSettingsFields fields;
    fields.logFolder = m_settings.logFolder;
    // A filter outside the name table leaves the field at its default.
    if (m_settings.traceFilter >= 0 &&
        m_settings.traceFilter < static_cast<int>(kTraceTypeNames.size()))
        fields.traceType = m_settings.traceFilter;
    fields.traceCount = std::to_string(std::clamp(m_settings.traceFileCount, kCountMin, kCountMax));
    // The division drops a part of a megabyte, and a length below one megabyte shows as 1.
    const uint32_t megabytes = std::max(m_settings.traceFileLength / kMegabyte, 1u);
    fields.traceLengthMb = std::to_string(std::min<uint32_t>(megabytes, kLengthMaxMb));
    const auto days =
        std::find(kExpiryDays.begin(), kExpiryDays.end(), m_settings.oprLogExpireDays);
    // The form holds the position in kExpiryDays, not the days; a number of days not listed there
    // leaves the default.
    if (days != kExpiryDays.end()) fields.expiry = static_cast<int>(days - kExpiryDays.begin());
    return fields;
}

LogSettingsModel::ApplyResult LogSettingsModel::Apply(const LogSettingsFields& fields,
                                                      const Question& ask) {
    // Checked before the first assignment, so a refused form changes no setting.
    if (fields.logFolder.empty()) return ApplyResult::kFolderEmpty;
    m_settings.logFolder = fields.logFolder;
    m_settings.traceFileCount = ParseLeadingInt(fields.traceCount);
    // A parsed 5000 is held at 4095 and a negative number at 0, which keeps the product below
    // within 32 bits.
    const int32_t megabytes =
        std::clamp(ParseLeadingInt(fields.traceLengthMb), 0, kLargestLengthMb);
    // The cast comes before the multiplication because the larger products fit only an unsigned
    // 32-bit value.
    m_settings.traceFileLength = static_cast<uint32_t>(megabytes) * kMegabyte;
    // A list position out of range, such as -1 for no selection, keeps the stored setting.
    if (fields.traceType >= 0 && fields.traceType < static_cast<int>(kTraceTypeNames.size()))
        m_settings.traceFilter = fields.traceType;
    if (fields.expiry >= 0 && fields.expiry < static_cast<int>(kExpiryDays.size()))
        m_settings.oprLogExpireDays = kExpiryDays[static_cast<size_t>(fields.expiry)];

    Logger& logger = Logger::Instance();
    logger.ApplySettings(m_settings);
    // The question is asked only when something has expired, and the search comes after the new
    // settings are applied. Refusing one deletion does not affect the other.
    if (logger.FindExpired(Logger::kOperationLogs) && ask(kAskDeleteOperationLogs))
        logger.DeleteExpired(Logger::kOperationLogs);
    if (logger.FindExpired(Logger::kTraceLogs) && ask(kAskDeleteTraceLogs))
        logger.DeleteExpired(Logger::kTraceLogs);
    m_modified = false;
    return ApplyResult::kApplied;
}

}  // namespace pst
