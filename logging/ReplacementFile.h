#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pst {

// A file's new content, written beside it in the same folder and renamed over it by Commit, so
// that the file is never seen half written. Dropped without Commit, the new content is removed.
// The one home of the rules for the files the tool writes: only a regular file is replaced,
// an existing file keeps its permissions, and a link at the target is replaced, never followed.
class ReplacementFile {
public:
    // Permissions of a file the tool makes.
    static constexpr mode_t kNewFileMode = 0644;

    // Starts the replacement with `content`. Not ready when the target exists but is no regular
    // file or may not be written, or when the folder refuses the new file.
    ReplacementFile(std::string target, std::string_view content);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsReady() const { return !m_temp.empty(); }
    // The file holding the new content until Commit.
    const std::string& Path() const { return m_temp; }
    bool Commit();
    // Why the replacement is not ready or did not commit ("not a regular file", "Permission
    // denied"); empty when nothing failed.
    const std::string& Problem() const { return m_problem; }

private:
    void Fail(int error);

    std::string m_target;
    std::string m_temp;
    std::string m_problem;
};

// Replaces the file's content in one step; false when it cannot be written, with the reason in
// `problem` when given.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         std::string* problem = nullptr);

}  // namespace pst
