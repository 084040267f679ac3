#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "logging/LogSettings.h"

namespace pst {

// What the log settings tool's controls hold: the texts of the edits and the positions of
// the boxes (-1 for none).
struct LogSettingsFields {
    std::string logFolder;
    int traceType = -1;
    std::string traceCount;
    std::string traceLengthMb;
    int expiry = -1;

    bool operator==(const LogSettingsFields&) const = default;
};

// The log settings tool's rules: how the logger's settings show in the controls, what the
// controls give back, and Apply with its clean-up questions. It edits a copy taken when the
// window opens.
class LogSettingsModel {
public:
    static constexpr int kCountMin = kMinTraceFileCount;
    static constexpr int kCountMax = 50;
    static constexpr int kLengthMinMb = kMinTraceFileLength / 1048576;
    static constexpr int kLengthMaxMb = 1000;
    static constexpr uint32_t kMegabyte = 1048576;
    static constexpr std::array<const char*, 4> kTraceTypeNames = {"No Record", "Tx Data",
                                                                   "Rx Data", "Tx&Rx Data"};
    static constexpr std::array<int, 5> kExpiryDays = {10, 30, 60, 90, 180};
    static constexpr std::array<const char*, 5> kExpiryNames = {"10 Days", "30 Days", "60 Days",
                                                                "90 Days", "180 Days"};

    // Asks a Yes/No question by text number; true for Yes.
    using Question = std::function<bool(int64_t text)>;
    enum class ApplyResult {
        kApplied,
        kFolderEmpty,
        kCountOutOfRange,
        kLengthOutOfRange,
        kNotApplied
    };

    explicit LogSettingsModel(LogSettings copy) : m_settings(std::move(copy)) {}

    const LogSettings& Settings() const { return m_settings; }
    LogSettingsFields Fields() const;

    void SetModified() { m_modified = true; }
    void ClearModified() { m_modified = false; }
    bool IsModified() const { return m_modified; }

    // Takes the fields into the copy, hands it to the logger and offers to delete what the
    // clean-up finds; the modified flag is cleared. Nothing happens with an empty folder, a
    // count or length outside its range, or settings the logger cannot keep (Problem() then
    // says why).
    ApplyResult Apply(const LogSettingsFields& fields, const Question& ask);
    const std::string& Problem() const { return m_problem; }

private:
    LogSettings m_settings;
    std::string m_problem;
    bool m_modified = false;
};

}  // namespace pst
