#pragma once

#include <string>
#include <string_view>

namespace pst {

// The extension of the file name in a path: the text after its last '.', or nothing when the
// name has no '.' (a name's leading '.' does not start an extension).
bool HasFileExtension(std::string_view path);
// True when the extension is "hcp" in any case.
bool IsHcpPath(std::string_view path);
// The path with ".hcp" appended when its name has no extension.
std::string CompleteHcpPath(std::string_view path);
// The export dialog asks before it overwrites: a name without extension whose completed path
// names an existing file. (A name with an extension gets the dialog's own overwrite prompt.)
bool AsksBeforeOverwrite(std::string_view chosenPath);

}  // namespace pst
