#pragma once

#include <cstdint>
#include <string>

namespace pst {

// The words for a last-error or task code: its text-table text, else the string resource of the
// last-error table, else "Error <code>".
std::string ErrorText(int64_t code);

// The words for a DIAG or NV result code (string 175 + code).
std::string ResultText(int result);

}  // namespace pst
