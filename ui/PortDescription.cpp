/*
 * Turns port settings, device paths and port holders into short display strings. Stored settings
 * and an override device take separate ways but both end in a name and a rate, and a lookup that
 * finds nothing gives 0 or an empty string instead of an error.
 */
#include "ui/PortDescription.h"

#include "logging/SafeFormat.h"

namespace pst {
namespace {

// Without a slash the whole string is the name; a trailing slash gives an empty one.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

std::string PortDescription(const PortSettings& settings) {
    if (settings.IsDataCard()) return "Data Card";
    // A chosen device is shown by its name: its position in the port list is no COM number.
    if (!settings.comDevice.empty()) {
        return SafeFormat("%s:%d", {FileName(settings.comDevice),
                                    BaudRateFromIndex(settings.baudIndex).value_or(0u)});
    }
    return SafeFormat("Com%d:%d", {ComNumberFromIndex(settings.comIndex).value_or(0),
                                   BaudRateFromIndex(settings.baudIndex).value_or(0u)});
}

std::string PortDevicePath(const PortSettings& settings) {
    return settings.IsDataCard() ? std::string() : settings.SerialDevice().value_or("");
}

std::string OverridePortDescription(const std::string& devicePath, unsigned baudRate) {
    const std::string devFolder = DevRoot() + "/";
    // With DevRoot() at /dev, /dev/pts/4 gives "pts/4", where FileName alone would give "4".
    const std::string name = devicePath.starts_with(devFolder) ? devicePath.substr(devFolder.size())
                                                               : FileName(devicePath);
    return SafeFormat("%s:%u", {name, baudRate});
}

std::string PortHoldersText(const std::vector<PortHolder>& holders) {
    std::string text;
    // The still empty text marks the first holder, so the prefix comes once: "in use by a (process
    // 1), b (process 2)".
    for (const PortHolder& holder : holders)
        text += (text.empty() ? "in use by " : ", ") + holder.name + " (process " +
                std::to_string(holder.pid) + ")";
    return text;
}

}  // namespace pst
