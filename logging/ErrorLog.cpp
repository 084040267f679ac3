/*
 * Appends entries to Error.log and puts the exception being handled into words. The catch-block
 * macro joins the two: the text from CaughtExceptionText becomes part of the message given to
 * WriteErrorLog.
 */
#include "logging/ErrorLog.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>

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
    // Opened anew for each entry; when that fails the entry is dropped and the caller is not told.
    const StdioFile file = OpenAppendFile(ProgramFolder() + "Error.log");
    if (file) std::fwrite(entry.data(), 1, entry.size(), file.get());
}

std::string CaughtExceptionText() {
    const std::exception_ptr caught = std::current_exception();
    // Rethrowing a null pointer is undefined, so a call outside a handler ends here.
    if (!caught) return "nothing";
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    } catch (uint32_t code) {
        return "code " + std::to_string(code);
    } catch (int code) {
        return "code " + std::to_string(code);
    } catch (...) {
        return "an exception of an unknown type";
    }
}

}  // namespace pst
