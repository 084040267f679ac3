#include "station/JobSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "CoreCode/platform/UniqueFd.h"
#include "logging/PrivateFile.h"
#include "station/JobCheck.h"

namespace pst::station {
namespace {

constexpr const char* kFolderPrefix = "station-job-";
constexpr const char* kOwnerFile = "owner";
// A folder without its owner yet is being made, unless it has been so for this long (or comes
// from a release that wrote no owner).
constexpr auto kOwnerlessAge = std::chrono::minutes(1);

// When the process started, in clock ticks since boot (field 22 of /proc/PID/stat): with the
// number it tells the process from a later one that got the number again. Nothing when there
// is no such process.
std::optional<unsigned long long> ProcessStart(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The name in parentheses may hold anything: the fields count from its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) fields >> skipped;
    unsigned long long start = 0;
    if (!(fields >> start)) return std::nullopt;
    return start;
}

std::string OwnerText() {
    return std::to_string(::getpid()) + " " + std::to_string(ProcessStart(::getpid()).value_or(0)) +
           "\n";
}

// Whether the station that made the folder may still run.
bool OwnerMayRun(const std::filesystem::path& folder) {
    const UniqueFd owner(
        ::open((folder / kOwnerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!owner.Valid()) {
        const bool missing = errno == ENOENT;
        std::error_code ec;
        const auto made = std::filesystem::last_write_time(folder, ec);
        return missing && !ec &&
               std::filesystem::file_time_type::clock::now() - made < kOwnerlessAge;
    }
    char text[64] = {};
    if (::read(owner.Get(), text, sizeof text - 1) <= 0) return false;
    long long pid = 0;
    unsigned long long start = 0;
    if (std::sscanf(text, "%lld %llu", &pid, &start) != 2 || pid <= 0) return false;
    return ProcessStart(static_cast<pid_t>(pid)) == start;
}

// The copies of stations that ended without removing theirs (killed, crashed). Only real
// folders are looked at; a link is neither followed nor removed, and removing a folder
// removes the links inside it, not what they point to.
void RemoveStaleCopies(const std::string& parentFolder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parentFolder, ec)) {
        if (!entry.path().filename().string().starts_with(kFolderPrefix)) continue;
        std::error_code typeError;
        if (entry.symlink_status(typeError).type() != std::filesystem::file_type::directory)
            continue;
        if (OwnerMayRun(entry.path())) continue;
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

bool SameFile(const struct stat& st, dev_t device, ino_t inode, off_t size,
              const timespec& modified) {
    return st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
}

}  // namespace

JobSnapshot::JobSnapshot(const StationJob& job, const std::string& configPath,
                         const std::string& parentFolder)
    : m_job(job) {
    RemoveStaleCopies(parentFolder);
    std::string folder = parentFolder + "/" + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(folder.data()))
        throw JobError(parentFolder + ": no folder for the job's files can be made there: " +
                       std::strerror(errno));
    m_folder = folder;
    try {
        const std::string owner = OwnerText();
        const StdioFile file = CreateNewFile(m_folder + "/" + kOwnerFile);
        if (!file || std::fwrite(owner.data(), 1, owner.size(), file.get()) != owner.size() ||
            std::fflush(file.get()) != 0)
            throw JobError(m_folder +
                           ": cannot be marked as this station's: " + std::strerror(errno));
        if (m_job.download) {
            const auto images = JobImages(job, configPath);
            m_job.download->folder = m_folder + "/images";
            std::filesystem::create_directory(m_job.download->folder);
            for (const auto& image : images)
                if (std::filesystem::exists(image))
                    Copy(image, "images/" + std::filesystem::path(image).filename().string());
        }
        int serial = 0;
        for (std::string* file : {&m_job.nam, &m_job.mip, &m_job.others, &m_job.prl})
            if (!file->empty())
                *file = Copy(*file, std::to_string(++serial) + "-" +
                                        std::filesystem::path(*file).filename().string());
        // The table read again from its copy, and named as the job names it.
        if (m_job.table) {
            const std::string& table = m_job.table->Path();
            const std::string copy =
                Copy(table, std::to_string(++serial) + "-" +
                                std::filesystem::path(table).filename().string());
            try {
                m_job.table =
                    std::make_shared<const TerminalTable>(TerminalTable::Load(copy, table));
            } catch (const TableError& e) {
                throw JobError(e.what());
            }
        }
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        throw;
    }
}

JobSnapshot::~JobSnapshot() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string JobSnapshot::Copy(const std::string& path, const std::string& name) {
    // Not blocked by a FIFO in a file's place: only a regular file is read.
    const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.Valid() || ::fstat(in.Get(), &st) != 0)
        throw JobError(path + ": cannot be read: " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw JobError(path + ": cannot be read: not a regular file");
    std::string copy = m_folder + "/" + name;
    const StdioFile out = CreateNewFile(copy);
    if (!out) throw JobError(copy + ": cannot be made: " + std::strerror(errno));
    char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(in.Get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 ||
            std::fwrite(buffer, 1, static_cast<size_t>(got), out.get()) != static_cast<size_t>(got))
            throw JobError(path + ": cannot be copied: " + std::strerror(errno));
    }
    if (std::fflush(out.get()) != 0)
        throw JobError(copy + ": cannot be written: " + std::strerror(errno));
    m_originals.push_back({path, copy, st.st_dev, st.st_ino, st.st_size, st.st_mtim, false});
    return copy;
}

std::string JobSnapshot::Hash() const {
    std::vector<std::pair<std::string, std::string>> files = {{m_job.path, m_job.path}};
    for (const auto& original : m_originals) files.emplace_back(original.path, original.copy);
    return FilesHash(files);
}

std::vector<std::string> JobSnapshot::NewlyChanged() {
    std::vector<std::string> changed;
    for (auto& original : m_originals) {
        if (original.told) continue;
        struct stat st {};
        if (::stat(original.path.c_str(), &st) == 0 &&
            SameFile(st, original.device, original.inode, original.size, original.modified))
            continue;
        original.told = true;
        changed.push_back(original.path);
    }
    return changed;
}

}  // namespace pst::station
