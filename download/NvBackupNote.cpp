/*
 * Keeps one small text file per ESN, which Find and All read back and Keep and Forget change. The
 * ESN in the file name is the authority, and the content only adds details, so a note with
 * unreadable content still counts. Keep and Forget clear the shared problem text first and set it
 * on failure, so it has to be read before the next of these calls. There is no locking here.
 */
#include "download/NvBackupNote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "CoreCode/platform/UniqueFd.h"
#include "logging/CheckedFile.h"

namespace pst {
namespace {

constexpr const char* kSection = "[NV_BACKUP]";
constexpr const char* kEsnKey = "ESN";
constexpr const char* kMadeKey = "MADE";
constexpr const char* kSoftwareKey = "SOFTWARE";
constexpr const char* kDataTypeKey = "DATA_TYPE";
constexpr const char* kSuffix = ".ini";
constexpr size_t kMaxNoteSize = 4096;

// A value stays on its line.
std::string OneLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::optional<uint32_t> ParseEsn(const std::string& text) {
    // Exactly eight hex digits always fit 32 bits, so stoul below can neither throw nor lose bits.
    // Signs, blanks and a "0x" prefix are refused by the same test.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(),
                                         [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

std::optional<NvBackupRecord> ParseNote(const std::string& content) {
    NvBackupRecord record;
    bool haveEsn = false;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        // Without this a note saved with CRLF line ends would have a nine-character ESN value and
        // be rejected.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // The section line has no equals sign and is passed over here; the section name itself is
        // not checked.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Only the first equals sign splits the line, so a value may hold more of them. If a key
        // comes twice, the later line wins.
        const std::string value = line.substr(eq + 1);
        if (key == kEsnKey) {
            const auto esn = ParseEsn(value);
            if (!esn) return std::nullopt;
            record.esn = *esn;
            haveEsn = true;
        } else if (key == kMadeKey) {
            record.madeAt = value;
        } else if (key == kSoftwareKey) {
            record.softwareVersion = value;
        } else if (key == kDataTypeKey) {
            // Text that does not start with a number gives 0.
            record.dataType = static_cast<uint8_t>(std::strtoul(value.c_str(), nullptr, 10));
        }
    }
    if (!haveEsn) return std::nullopt;
    return record;
}

std::string Describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

}  // namespace

NvBackupNote NvBackupNote::ForConfig(const std::string& homeConfigPath) {
    const std::filesystem::path config(homeConfigPath);
    // A bare file name has no parent, so the notes then go under the current folder.
    const std::filesystem::path home = config.has_parent_path() ? config.parent_path() : ".";
    return NvBackupNote((home / kFolderName).string());
}

std::string NvBackupNote::EsnText(uint32_t esn) {
    // Eight digits and the ending zero; 0x1A2B becomes "00001A2B". The fixed width is what lets
    // All recognize a note by the length of its name.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", esn);
    return text;
}

std::string NvBackupNote::PathOf(uint32_t esn) const {
    return m_folder + "/" + EsnText(esn) + kSuffix;
}

std::optional<NvBackupRecord> NvBackupNote::Find(uint32_t esn) const {
    const std::string path = PathOf(esn);
    struct stat st {};
    // A note is a regular file the tool wrote; anything else in its place is no note.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const CheckedFile file = ReadCheckedFile(path, kMaxNoteSize);
    if (!file.Read()) return std::nullopt;
    auto record = ParseNote(file.content);
    // A damaged note still says that a backup waits: the ESN is the file's name.
    if (!record) record = NvBackupRecord{esn, {}, {}, 0};
    // The file name overrides an ESN in the content that says otherwise, so the record can be
    // handed to Forget and reach the same file.
    record->esn = esn;
    return record;
}

std::vector<NvBackupRecord> NvBackupNote::All() const {
    std::vector<NvBackupRecord> records;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception: no notes
    // yet.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        // "8012ABCD.ini" has 12 characters. A temporary file left behind by Keep has 19 and
        // another ending, so it is never taken for a note.
        if (name.size() != 8 + std::strlen(kSuffix) || !name.ends_with(kSuffix)) continue;
        const auto esn = ParseEsn(name.substr(0, 8));
        if (!esn) continue;
        if (auto record = Find(*esn)) records.push_back(std::move(*record));
    }
    std::sort(records.begin(), records.end(),
              [](const NvBackupRecord& a, const NvBackupRecord& b) { return a.esn < b.esn; });
    return records;
}

bool NvBackupNote::EnsureFolder() {
    // Makes only the last level, so the home folder must exist already. An entry found in its
    // place is accepted below only if it is a real folder, since lstat does not follow a link.
    if (::mkdir(m_folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) {
        m_problem = Describe(m_folder, errno);
        return false;
    }
    struct stat st {};
    if (::lstat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_problem = m_folder + ": not a folder (a link or a file is in its place)";
        return false;
    }
    return true;
}

bool NvBackupNote::Keep(const NvBackupRecord& record) {
    m_problem.clear();
    if (!EnsureFolder()) return false;
    std::ostringstream text;
    text << kSection << "\n"
         << kEsnKey << "=" << EsnText(record.esn) << "\n"
         << kMadeKey << "=" << OneLine(record.madeAt) << "\n"
         << kSoftwareKey << "=" << OneLine(record.softwareVersion) << "\n"
         << kDataTypeKey << "=" << static_cast<unsigned>(record.dataType) << "\n";
    const std::string content = text.str();
    const std::string path = PathOf(record.esn);
    // Written beside its place and renamed over it: a link there is replaced, never followed.
    std::string temporary = path + ".XXXXXX";
    // mkstemp puts the real name into the string, which rename and unlink use later. The file lies
    // in the notes' folder, so the rename stays within one file system and swaps the note in
    // whole.
    UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd.Valid()) {
        m_problem = Describe(temporary, errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        // A write may take only part of the text, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd.Get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // Synced before the rename, so that a crash does not leave the final name on content that
    // never reached the disk.
    ok = ok && ::fsync(fd.Get()) == 0;
    // The close stands first in the expression to run even after a failed write. Release hands the
    // descriptor over, so it is not closed a second time.
    ok = ::close(fd.Release()) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        // The text is made before unlink, which could overwrite errno.
        m_problem = Describe(path, errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool NvBackupNote::Forget(uint32_t esn) {
    m_problem.clear();
    const std::string path = PathOf(esn);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    m_problem = Describe(path, errno);
    return false;
}

}  // namespace pst
