#pragma once

#include <string_view>

namespace pst {

// Appends "<message>Tick:<ms><file><line>" and a line end to Error.log in the program folder.
void WriteErrorLog(std::string_view message, std::string_view sourceFile, int sourceLine);

}  // namespace pst

#define PST_ERROR_LOG(message) ::pst::WriteErrorLog((message), __FILE__, __LINE__)
