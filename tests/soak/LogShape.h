#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pst::soak {

// What breaks the shape of an operation log: every line "[HH:MM:SS] " and its text, ended by
// CR LF, with no second time stamp inside it. Each problem names its line (from 1).
std::vector<std::string> OperationLogProblems(std::string_view text);

// What breaks the shape of a trace log: every record a header line "Send Data:" or
// "Receive Data:" with "[YYYY-MM-DD HH:MM:SS]" and a line feed, then its dump: lines of up to 24
// bytes (two digits or "**" each, '-' between them and ' ' after every eighth), each ended by
// CR LF; a full line is followed by the next line of the same record, which may be empty.
std::vector<std::string> TraceLogProblems(std::string_view text);

// The problems of every Opr*.log and Trace*.log in the folder, each with its file name.
std::vector<std::string> LogFolderProblems(const std::string& folder);

}  // namespace pst::soak
