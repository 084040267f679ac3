#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "logging/TempFile.h"

namespace pst::cli {

// A file option given as "-": a private temporary file that stands for standard input or
// output and is removed at the end. Any other name is left as it is.
class StreamFile {
public:
    // Turns a path of "-" into the temporary file's path, which ends in `suffix`.
    explicit StreamFile(std::string& path, std::string_view suffix = {});

    bool IsStream() const { return m_temp && m_temp->IsMade(); }
    // False when the temporary file could not be made.
    bool IsReady() const { return m_ready; }
    // Standard input into the file; false when it cannot be copied.
    bool FillFromInput() const;
    // The file onto standard output; false when standard output does not take it all.
    bool CopyToOutput() const;

    // Why standard output cannot take a file for `option` ("--out"), or empty when it can:
    // under --json it carries the result, and a binary file is not shown on a terminal screen.
    static std::string OutputRefusal(std::string_view option, bool binary);

private:
    std::optional<TempFile> m_temp;
    bool m_ready = true;
};

}  // namespace pst::cli
