/*
 * Holds what the download window shows and decides which of its controls can be used. Open loads
 * the settings and checks the files of the listed types; choosing a type or a folder saves the
 * choice and repeats the check. The checks leave behind the file names, the missing paths and two
 * verdicts, one for the selected type and one for all types. Rows and Enabling only read these
 * results, so they are current only after a check has run.
 */
#include "download/DloadToolModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "CoreCode/TerminalStateMonitor.h"
#include "download/DloadConfig.h"
#include "logging/Logger.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"

namespace pst {
namespace {

constexpr int64_t kLogNoFileList = text_id::DLOAD_NO_FILE_LIST;
constexpr int64_t kLogFileMissing = text_id::FILE_NOT_FOUND;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void LogMissingFile(const std::string& path) {
    Logger::Instance().LogText(path + TextTable::Instance().Text(kLogFileMissing));
}

}  // namespace

bool DloadToolModel::Open(const std::string& configPath, int terminalState) {
    const bool opened = m_settings.SetPath(configPath);
    if (opened)
        ReadSettings(terminalState);
    else
        LogMissingFile(configPath);
    // Runs even when the file could not be opened, so the verdicts are worked out in both cases.
    CheckTypes();
    return opened;
}

void DloadToolModel::ReadSettings(int terminalState) {
    m_settings.ReadType(m_selectedType);
    m_settings.ReadFilesFolder(m_filesFolder);
    // Seeded with the present option because a missing key leaves the variable as it was.
    int32_t on = m_options.autoBackup ? 1 : 0;
    if (m_settings.ReadAutoBackup(on)) m_options.autoBackup = on != 0;
    m_hiddenOptionsShown = m_settings.HiddenOptionsShown();
    // While the hidden options are not shown their keys are not read, and the model keeps the
    // values it had.
    if (m_hiddenOptionsShown) {
        on = m_options.autoClean ? 1 : 0;
        if (m_settings.ReadAutoClean(on)) m_options.autoClean = on != 0;
        on = m_options.rebuildEfs ? 1 : 0;
        if (m_settings.ReadRebuildEfs(on)) m_options.rebuildEfs = on != 0;
    }
    m_types = m_settings.ReadTypes();
    // A terminal that waits for a forced download takes the full file list.
    if (terminalState == TerminalStateMonitor::kForcedDownload ||
        terminalState == TerminalStateMonitor::kBootLoader)
        m_selectedType = kFullDloadType;
}

int DloadToolModel::SelectedTypeIndex() const {
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i].number == m_selectedType) return static_cast<int>(i);
    // Happens when the stored type, or the full type set for a forced download, is not in the
    // list.
    return -1;
}

std::array<DloadFileRow, DloadToolModel::kFileRows> DloadToolModel::Rows() const {
    std::array<DloadFileRow, kFileRows> rows;
    for (size_t i = 0; i < rows.size() && i < m_fileNames.size(); ++i) {
        // Must be built exactly as in CheckType, since a file counts as missing when this path
        // equals one recorded there. Names beyond the last row are not shown, and unused rows keep
        // their defaults.
        const std::string path = ImageFilePath(m_filesFolder, m_fileNames[i]);
        const bool missing = std::find(m_missing.begin(), m_missing.end(), path) != m_missing.end();
        rows[i] = {m_fileNames[i], !missing};
    }
    return rows;
}

bool DloadToolModel::CheckType() {
    // Without a folder nothing can be checked; the last verdict stands.
    if (m_filesFolder.empty()) return false;
    const std::optional<std::vector<std::string>> names = m_settings.ReadFileNames(m_selectedType);
    m_fileNames.clear();
    m_missing.clear();
    if (!names) {
        Logger::Instance().LogCode(kLogNoFileList);
        m_selectedTypeUsable = false;
        return false;
    }
    // The list keeps every file the type needs, so the window can show which are missing.
    m_fileNames = *names;
    for (const std::string& name : *names) {
        const std::string path = ImageFilePath(m_filesFolder, name);
        if (FileExists(path)) continue;
        LogMissingFile(path);
        m_missing.push_back(path);
    }
    m_selectedTypeUsable = m_missing.empty();
    return m_selectedTypeUsable;
}

void DloadToolModel::CheckTypes() {
    // CheckType works on m_selectedType, so the loop borrows that member and the real selection is
    // put back afterwards.
    const int32_t selected = m_selectedType;
    // No type at all leaves nothing to download, forced or not.
    m_allTypesUsable = !m_types.empty();
    for (const DloadTypeEntry& type : m_types) {
        m_selectedType = type.number;
        if (!CheckType()) {
            m_allTypesUsable = false;
            // One unusable type settles the verdict for all of them, so the remaining types are
            // not checked in this loop.
            break;
        }
    }
    m_selectedType = selected;
    // The loop leaves the names and missing paths of the last type it checked, so the selected
    // type is checked again. With types 2 and 3, 3 selected and a file of 2 missing, the loop
    // stops at 2; this call can still find 3 usable.
    CheckType();
}

bool DloadToolModel::ChooseType(size_t index) {
    // An index outside the list, such as the -1 of SelectedTypeIndex converted to size_t, changes
    // and writes nothing.
    if (index >= m_types.size()) return m_selectedTypeUsable;
    m_selectedType = m_types[index].number;
    m_settings.WriteType(m_selectedType);
    CheckTypes();
    return m_selectedTypeUsable;
}

bool DloadToolModel::ChooseFolder(std::string folder) {
    m_filesFolder = std::move(folder);
    CheckTypes();
    m_settings.WriteFilesFolder(m_filesFolder);
    return m_selectedTypeUsable;
}

void DloadToolModel::ClickOption(DloadOption clicked, const DloadOptions& states) {
    // Takes over all the states, but only the key of the clicked option is written below.
    m_options = states;
    switch (clicked) {
        case DloadOption::kAutoBackup:
            m_settings.WriteAutoBackup(states.autoBackup);
            break;
        case DloadOption::kAutoClean:
            m_settings.WriteAutoClean(states.autoClean);
            break;
        case DloadOption::kRebuildEfs:
            m_settings.WriteRebuildEfs(states.rebuildEfs);
            break;
    }
}

DloadEnabling DloadToolModel::Enabling(int terminalState) const {
    // A running download comes before the terminal's state, which changes as the terminal resets.
    if (m_downloading) return {false, false, false, false, true};
    switch (terminalState) {
        case TerminalStateMonitor::kApplication:
            // The normal download depends on the selected type's files alone, so a missing file of
            // another type does not block it.
            return {true, true, m_selectedTypeUsable, false, false};
        // In its boot loader the terminal takes only the forced download of the full type:
        // the way back after a download that did not end.
        case TerminalStateMonitor::kBootLoader:
        case TerminalStateMonitor::kForcedDownload:
            // Here the verdict on all types counts, not the one on the selected type. The nullopt
            // leaves the second field without a yes or no.
            return {false, std::nullopt, false, m_allTypesUsable, false};
        default:
            return {true, true, false, false, false};
    }
}

}  // namespace pst
