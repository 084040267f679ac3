#pragma once

#include <sys/types.h>

#include <string>

#include "logging/StdioFile.h"

namespace pst {

// Who may read what the tool writes. Logs and traces hold identities (IMSI, MDN, SID/NID), so
// by default only the user may; a log folder shared with other users is asked for in
// [LOGGERS] SHARED_LOGS.
enum class FileSharing { kPrivate, kShared };

// 0600 for a private file, 0644 for a shared one; folders 0700 or 0755.
mode_t FileModeFor(FileSharing sharing);
mode_t FolderModeFor(FileSharing sharing);

// Opens a file to append to, creating it with the mode of `sharing` whatever the umask. A link
// in the file's place is refused (O_NOFOLLOW), and so is anything but a regular file: nothing
// is appended through a name the tool did not make. Null with errno set when refused.
StdioFile OpenAppendFile(const std::string& path, FileSharing sharing = FileSharing::kPrivate);
// Creates a file that must not exist yet (no link either), with the mode of `sharing`. Null
// with errno EEXIST when the name is taken.
StdioFile CreateNewFile(const std::string& path, FileSharing sharing = FileSharing::kPrivate);
// Creates the folder and its missing parents; those it creates get the mode of `sharing`.
// False with errno set when the folder is not there afterwards.
bool CreateFolders(const std::string& path, FileSharing sharing = FileSharing::kPrivate);

// From here on the process leaves no core dump and no other process of the user may read its
// memory: called before a secret (SPC, A-KEY) is read, and kept for the rest of the run, since
// freed memory may still hold it.
void KeepSecretsOutOfDumps();

}  // namespace pst
