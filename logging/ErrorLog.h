#pragma once

#include <string>
#include <string_view>

namespace pst {

// Appends "<message>Tick:<ms><file><line>" and a line end to Error.log in the program folder.
void WriteErrorLog(std::string_view message, std::string_view sourceFile, int sourceLine);

// What the exception being handled is ("std::runtime_error: text", "code 1205"); called inside a
// catch block.
std::string CaughtExceptionText();

}  // namespace pst

#define PST_ERROR_LOG(message) ::pst::WriteErrorLog((message), __FILE__, __LINE__)
// In a catch (...) block: `where` and what was caught, to Error.log.
#define PST_ERROR_LOG_CAUGHT(where)                                                          \
    ::pst::WriteErrorLog(std::string(where) + ": " + ::pst::CaughtExceptionText(), __FILE__, \
                         __LINE__)
