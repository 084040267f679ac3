#pragma once

#include <string>
#include <string_view>

namespace pst {

// A fresh, empty file of this user's alone in the temporary folder ($TMPDIR, else /tmp), removed
// with whatever it then holds at the end of the scope. The file is made, never only named, so
// no one else can take its name in between.
class TempFile {
public:
    // "<stem>-XXXXXX<suffix>"; not made (empty Path) when the folder refuses it.
    explicit TempFile(std::string_view stem, std::string_view suffix = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsMade() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace pst
