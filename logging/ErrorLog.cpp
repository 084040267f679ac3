#include "logging/ErrorLog.h"

#include <mutex>
#include <string>

#include "CoreCode/platform/Tick.h"
#include "logging/AppFolder.h"
#include "logging/PrivateFile.h"

namespace pst {

void WriteErrorLog(std::string_view message, std::string_view sourceFile, int sourceLine) {
    std::string entry;
    entry.append(message)
        .append("Tick:")
        .append(std::to_string(TickCount()))
        .append(sourceFile)
        .append(std::to_string(sourceLine))
        .append("\r\n");
    // Entries from several threads stay whole.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const StdioFile file = OpenAppendFile(ProgramFolder() + "Error.log");
    if (file) std::fwrite(entry.data(), 1, entry.size(), file.get());
}

}  // namespace pst
