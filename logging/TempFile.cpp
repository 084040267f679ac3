/*
 * Makes the file on construction and unlinks it by name on destruction; an empty m_path means none
 * was made.
 */
#include "logging/TempFile.h"

#include <unistd.h>

#include <filesystem>

namespace pst {

TempFile::TempFile(std::string_view stem, std::string_view suffix) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::string name = (folder / stem).string() + "-XXXXXX" + std::string(suffix);
    // mkstemps makes it with O_EXCL and mode 0600.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return;
    ::close(fd);
    // Set last, so the destructor never unlinks a name that was not created.
    m_path = std::move(name);
}

TempFile::~TempFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

}  // namespace pst
