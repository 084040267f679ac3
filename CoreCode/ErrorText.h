#pragma once

#include <cstdint>
#include <string>

namespace pst {

// The words for a last-error or task code: its text-table text, else the string resource of the
// last-error table, else "Error <code>".
std::string ErrorText(int64_t code);

// What a technician can do about a port that failed to open: the processes that hold it, or the
// group to join when the user may not open it. Empty when nothing is known.
std::string PortOpenAdvice(int code, const std::string& devicePath);

// The words for a port that failed to open with `code`, followed by the advice.
std::string PortOpenFailureText(int code, const std::string& devicePath);

// The words for a mode query that the terminal refused with the error response of `code`: a
// terminal without the maker's subsystem, or the wrong port.
std::string ModeQueryRefusedText(int code);

// The words for a DIAG or NV result code (string 175 + code).
std::string ResultText(int result);

}  // namespace pst
