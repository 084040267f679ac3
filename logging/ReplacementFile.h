#pragma once

#include <string>
#include <string_view>

#include "logging/PrivateFile.h"

namespace pst {

// A file's new content, written beside it in the same folder and renamed over it by Commit, so
// that the file is never seen half written. Dropped without Commit, the new content is removed.
class ReplacementFile {
public:
    // Starts the replacement with `content`. A new file gets the mode of `sharing`, one that is
    // there keeps its own. Not ready when the target exists but may not be written, or when the
    // folder refuses the new file.
    ReplacementFile(std::string target, std::string_view content,
                    FileSharing sharing = FileSharing::kPrivate);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsReady() const { return !m_temp.empty(); }
    // The file holding the new content until Commit.
    const std::string& Path() const { return m_temp; }
    bool Commit();

private:
    std::string m_target;
    std::string m_temp;
};

// Replaces the file's content in one step; false, with errno kept, when it cannot be written.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         FileSharing sharing = FileSharing::kPrivate);

}  // namespace pst
