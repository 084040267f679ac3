#include "ui/PortDescription.h"

#include "logging/SafeFormat.h"

namespace pst {

std::string PortDescription(const PortSettings& settings) {
    if (settings.IsDataCard()) return "Data Card";
    return SafeFormat("Com%d:%d", {ComNumberFromIndex(settings.comIndex).value_or(0),
                                   BaudRateFromIndex(settings.baudIndex).value_or(0u)});
}

}  // namespace pst
