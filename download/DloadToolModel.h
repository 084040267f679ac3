#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/DloadSettings.h"

namespace pst {

// The three optional steps of a download, as their check boxes show them.
struct DloadOptions {
    bool autoBackup = false;
    bool autoClean = false;
    bool rebuildEfs = false;
};

enum class DloadOption { kAutoBackup, kAutoClean, kRebuildEfs };

// A row of the file list: a file the selected type needs, and whether the folder holds it.
struct DloadFileRow {
    std::string name;
    bool present = false;

    bool operator==(const DloadFileRow&) const = default;
};

// Which start controls the download window offers. A control without a value keeps its state.
struct DloadEnabling {
    std::optional<bool> typeBox;
    std::optional<bool> folderButton;
    bool download = false;
    bool forceDload = false;
    bool cancel = false;

    bool operator==(const DloadEnabling&) const = default;
};

// The download window's settings side: the types and their files, the files folder and the
// options as [DOWNLOADER] holds them, whether the selected type and all types have their
// files, and which start controls that allows. Every choice is written back at once.
class DloadToolModel {
public:
    static constexpr size_t kFileRows = 9;

    // Reads the settings and checks the types. With the terminal waiting for a forced
    // download the full type is selected. False when the file cannot be opened (logged; no
    // types then).
    bool Open(const std::string& configPath, int terminalState);

    const std::vector<DloadTypeEntry>& Types() const { return m_types; }
    // The first entry of the selected type, or -1.
    int SelectedTypeIndex() const;
    int32_t SelectedType() const { return m_selectedType; }
    const std::string& FilesFolder() const { return m_filesFolder; }
    // Every file the selected type needs, there or not.
    const std::vector<std::string>& FileNames() const { return m_fileNames; }
    // The paths of those the folder lacks.
    const std::vector<std::string>& MissingFiles() const { return m_missing; }
    // The list's rows: the first nine files, blank below them.
    std::array<DloadFileRow, kFileRows> Rows() const;
    bool HiddenOptionsShown() const { return m_hiddenOptionsShown; }
    const DloadOptions& Options() const { return m_options; }
    bool SelectedTypeUsable() const { return m_selectedTypeUsable; }
    bool AllTypesUsable() const { return m_allTypesUsable; }

    // The user picked the type box entry `index`: stored and checked. False when the selected
    // type lacks files (the window says so).
    bool ChooseType(size_t index);
    // The user picked a files folder: checked and stored. False as for ChooseType.
    bool ChooseFolder(std::string folder);
    // A check box was clicked: all three states are taken, the clicked one is written.
    void ClickOption(DloadOption clicked, const DloadOptions& states);

    void SetDownloading(bool downloading) { m_downloading = downloading; }
    bool Downloading() const { return m_downloading; }
    DloadEnabling Enabling(int terminalState) const;

private:
    void ReadSettings(int terminalState);
    bool CheckType();
    void CheckTypes();

    DloadSettings m_settings;
    std::vector<DloadTypeEntry> m_types;
    std::vector<std::string> m_fileNames;
    std::vector<std::string> m_missing;
    std::string m_filesFolder;
    DloadOptions m_options;
    int32_t m_selectedType = 0;
    bool m_hiddenOptionsShown = false;
    bool m_selectedTypeUsable = false;
    bool m_allTypesUsable = false;
    bool m_downloading = false;
};

}  // namespace pst
