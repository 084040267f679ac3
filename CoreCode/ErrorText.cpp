/*
 * Turns error and result codes into words for the user, falling back to the bare number when no
 * text is found. For a port that would not open it also asks the system who holds the device or
 * which group owns it, and adds that advice to the error's own words.
 */
#include "CoreCode/ErrorText.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/PortHolders.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "res/StringResources.h"

namespace pst {
namespace {

// String resources of the last-error table.
uint32_t LastErrorResource(int64_t code) {
    using namespace text_id;
    // Each range of codes maps to a run of string ids. The first starts at 134 because of the + 1,
    // the second at 144 and the third at 148, so ERR_CARD_OFFLINE + 2 gives 150.
    if (code >= ERR_COM_NUMBER && code <= ERR_PORT_UNAVAILABLE)
        return static_cast<uint32_t>(133 + (code - ERR_COM_NUMBER) + 1);
    if (code >= ERR_RECEIVE_BUFFER && code <= ERR_TIMEOUT)
        return static_cast<uint32_t>(144 + (code - ERR_RECEIVE_BUFFER));
    if (code >= ERR_CARD_OFFLINE && code <= ERR_FLASH_UART_FILE)
        return static_cast<uint32_t>(148 + (code - ERR_CARD_OFFLINE));
    // Zero means no resource, and ErrorText then skips the string lookup.
    return 0;
}

}  // namespace

std::string ErrorText(int64_t code) {
    std::string text;
    // An empty table entry counts as missing.
    if (TextTable::Instance().GetText(code, text) && !text.empty()) return text;
    if (const uint32_t id = LastErrorResource(code)) {
        std::string_view resource = StringResource(id);
        if (!resource.empty()) return std::string(resource);
    }
    return "Error " + std::to_string(code);
}

std::string ModeQueryRefusedText(int code) {
    return "the terminal refused the maker's mode query: " + ErrorText(code) +
           " It is either on another port than this one or a terminal without the maker's "
           "subsystem (of another maker, or a generic CDMA terminal); check the port.";
}

std::string PortOpenAdvice(int code, const std::string& devicePath) {
    if (devicePath.empty()) return {};
    // kPortOpenFailed passes this test and the next one: holders are tried first, then
    // permissions.
    if (code == kPortHeld || code == kPortOpenFailed) {
        const std::string holders = HoldersText(FindPortHolders(devicePath));
        if (!holders.empty()) return devicePath + " is held by " + holders + ".";
    }
    if (code != kPortNoPermission && code != kPortOpenFailed) return {};
    struct stat st {};
    // errno is read right after access() fails, before another call can change it.
    if (::stat(devicePath.c_str(), &st) == 0 && ::access(devicePath.c_str(), R_OK | W_OK) != 0 &&
        errno == EACCES) {
        // A group without an entry gives null, so its number is shown instead.
        const group* g = ::getgrgid(st.st_gid);
        const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
        return "You may not open " + devicePath + ": ask to be added to the group \"" + name +
               "\", then log in again.";
    }
    return {};
}

std::string PortOpenFailureText(int code, const std::string& devicePath) {
    const std::string advice = PortOpenAdvice(code, devicePath);
    return ErrorText(code) + (advice.empty() ? "" : " " + advice);
}

std::string ResultText(int result) {
    // Result 3 reads string 178.
    std::string_view text = StringResource(175u + static_cast<uint32_t>(result));
    if (!text.empty()) return std::string(text);
    return "Result " + std::to_string(result);
}

}  // namespace pst
