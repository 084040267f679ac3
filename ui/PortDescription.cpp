#include "ui/PortDescription.h"

#include "logging/SafeFormat.h"

namespace pst {

std::string PortDescription(const PortSettings& settings) {
    if (settings.IsDataCard()) return "Data Card";
    // A chosen device is shown by its name: its position in the port list is no COM number.
    if (!settings.comDevice.empty()) {
        const size_t slash = settings.comDevice.find_last_of('/');
        return SafeFormat("%s:%d", {settings.comDevice.substr(slash == std::string::npos ? 0 : slash + 1),
                                   BaudRateFromIndex(settings.baudIndex).value_or(0u)});
    }
    return SafeFormat("Com%d:%d", {ComNumberFromIndex(settings.comIndex).value_or(0),
                                   BaudRateFromIndex(settings.baudIndex).value_or(0u)});
}

}  // namespace pst
