#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logging/TempFile.h"
#include "station/PageSteps.h"
#include "station/StationJob.h"

namespace pst::station {

// A run of a job with a table on a terminal that has no row in it: nothing was written.
inline constexpr int64_t kCodeNoTableRow = 25093;

// The page files one terminal gets: the job's, or with a table, copies with the terminal's row
// over them, kept for the whole run (its writes and its read-back).
class TerminalPages {
public:
    explicit TerminalPages(const StationJob& job);

    // Whether the files wait for the terminal's row.
    bool NeedsRow() const { return m_job.table && !m_taken; }
    // The row of the ESN over the files: empty, or why the terminal gets none (no row, or no
    // copy could be made); the files then stay the job's and are not to be written.
    std::string Take(const std::string& esn);
    // Empty when the job writes no such page.
    const std::string& File(Page page) const { return m_files[static_cast<size_t>(page)]; }

private:
    // A copy of the job's file with the keys in `section` over its own; false when not made.
    bool Copy(Page page, const std::string& section, const PageKeys& keys);

    const StationJob& m_job;
    std::array<std::string, 3> m_files;
    std::vector<std::unique_ptr<TempFile>> m_copies;
    bool m_taken = false;
};

}  // namespace pst::station
