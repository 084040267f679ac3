/*
 * Gives one terminal its page files. They start as the job's own; Take finds the terminal's row
 * and has Copy put a changed temporary file in place of each page the row sets.
 */
#include "station/TerminalPages.h"

#include <filesystem>

#include "servpara/PageFileTransfer.h"
#include "servpara/ParamFile.h"

namespace pst::station {

TerminalPages::TerminalPages(const StationJob& job)
    : m_job(job), m_files{job.nam, job.mip, job.others} {}

bool TerminalPages::Copy(Page page, const std::string& section, const PageKeys& keys) {
    auto copy = std::make_unique<TempFile>("mv215pst-terminal", ".hcp");
    std::error_code ec;
    if (!copy->IsMade() ||
        !std::filesystem::copy_file(File(page), copy->Path(),
                                    std::filesystem::copy_options::overwrite_existing, ec))
        return false;
    ParamWriter writer(copy->Path());
    for (const auto& [key, value] : keys) writer.Text(section, key, value);
    if (!writer.Commit()) return false;
    // Switched only once the copy is fully written.
    m_files[static_cast<size_t>(page)] = copy->Path();
    // The TempFile is kept as long as this object, because File hands out its path.
    m_copies.push_back(std::move(copy));
    return true;
}

// Needs a job with a table; NeedsRow tells.
std::string TerminalPages::Take(const std::string& esn) {
    const TerminalRow* row = m_job.table->Find(esn);
    if (!row) return "ESN " + esn + " has no row in " + m_job.table->Path() + ": nothing written";
    // The row's NAM values go to the NAM the file writes, NAM 1 when it writes both.
    const auto namSection = [this] {
        return std::string(NamPageModel().ImportFile(m_job.nam).Holds(kNamSections[0])
                               ? kNamSections[0]
                               : kNamSections[1]);
    };
    // A page the row sets nothing on is not copied and keeps the job's file.
    if ((!row->nam.empty() && !Copy(Page::kNam, namSection(), row->nam)) ||
        (!row->mip.empty() && !Copy(Page::kMip, "SERVICE_PARA", row->mip)))
        return "the page files with the row of ESN " + esn +
               " cannot be made in the temporary folder: nothing written";
    m_taken = true;
    return {};
}

}  // namespace pst::station
