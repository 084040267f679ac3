#pragma once

#include <optional>
#include <string>

#include "logging/TempFile.h"

namespace pst::cli {

// A parameter file named "-": a temporary file that stands for standard input or output and
// is removed at the end. Any other name is left as it is.
class StreamFile {
public:
    // Turns a path of "-" into the temporary file's path.
    explicit StreamFile(std::string& path);

    bool IsStream() const { return m_temp && m_temp->IsMade(); }
    // False when the temporary file could not be made.
    bool IsReady() const { return m_ready; }
    // Standard input into the file; false when it cannot be copied.
    bool FillFromInput() const;
    // The file onto standard output.
    bool CopyToOutput() const;

private:
    std::optional<TempFile> m_temp;
    bool m_ready = true;
};

}  // namespace pst::cli
