#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pst {

// What the tool knows of an NV backup a terminal made for a download and has not restored yet.
struct NvBackupRecord {
    uint32_t esn = 0;
    std::string madeAt;           // local time, "%Y-%m-%d %H:%M:%S"
    std::string softwareVersion;  // what the terminal ran when it backed up
    uint8_t dataType = 0;         // the backup data type it was asked for

    bool operator==(const NvBackupRecord&) const = default;
};

// The notes of unrestored NV backups, one file per ESN in the folder "NvBackups" of the home
// folder. The terminal cannot be asked whether it holds a backup, so the note is what keeps a
// later download from backing up over one that was never restored. A note is written when the
// terminal made a backup and removed when it restored it (or cleaned it, or the user discarded
// it). The files are the user's own and never written through a link.
class NvBackupNote {
public:
    static constexpr const char* kFolderName = "NvBackups";

    // The notes beside the home folder's ToolCfg.ini.
    static NvBackupNote ForConfig(const std::string& homeConfigPath);
    explicit NvBackupNote(std::string folder) : m_folder(std::move(folder)) {}

    const std::string& Folder() const { return m_folder; }
    // The note of this terminal, when one is kept.
    std::optional<NvBackupRecord> Find(uint32_t esn) const;
    // Every note, ordered by ESN.
    std::vector<NvBackupRecord> All() const;
    // Writes the note (over an older one of the same ESN); false with Problem() when it
    // cannot be written.
    bool Keep(const NvBackupRecord& record);
    // Removes the note; true also when there was none.
    bool Forget(uint32_t esn);
    // Why the last Keep or Forget failed.
    const std::string& Problem() const { return m_problem; }

    // The ESN as the notes and the messages show it: eight hexadecimal digits.
    static std::string EsnText(uint32_t esn);

private:
    std::string PathOf(uint32_t esn) const;
    bool EnsureFolder();

    std::string m_folder;
    std::string m_problem;
};

}  // namespace pst
