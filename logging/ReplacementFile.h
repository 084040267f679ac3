#pragma once

#include <string>
#include <string_view>

#include "logging/PrivateFile.h"

namespace pst {

// A file's new content, written beside it in the same folder and renamed over it by Commit, so
// that the file is never seen half written. Dropped without Commit, the new content is removed.
// The one home of the rules for the files the tool replaces: only a regular file is replaced, a
// new file gets the mode of its sharing and one that is there keeps its own, and a link at the
// target is replaced, never followed.
class ReplacementFile {
public:
    // Starts the replacement with `content`. Not ready when the target exists but is no regular
    // file or may not be written, or when the folder refuses the new file.
    ReplacementFile(std::string target, std::string_view content,
                    FileSharing sharing = FileSharing::kPrivate);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsReady() const { return !m_temp.empty(); }
    // The file holding the new content until Commit.
    const std::string& Path() const { return m_temp; }
    bool Commit();
    // Why the replacement is not ready or did not commit ("not a regular file", "Permission
    // denied"); empty when nothing failed. errno is kept as the failure left it.
    const std::string& Problem() const { return m_problem; }

private:
    void Fail(int error);

    std::string m_target;
    std::string m_temp;
    std::string m_problem;
};

// Replaces the file's content in one step; false, with errno kept and the reason in `problem`
// when given, when it cannot be written.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         FileSharing sharing = FileSharing::kPrivate,
                         std::string* problem = nullptr);

}  // namespace pst
